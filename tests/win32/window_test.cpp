// Windows: creation messages, the client rectangle, showing and destruction.
#include "host_fixture.h"

#include "geometry.h"
#include "present.h"

namespace {

class WindowTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        RegisterClasses();
    }
};

TEST_F(WindowTest, CreationSendsNcCreateThenCreateWithTheCreationRecord) {
    int data = 0;
    struct Seen {
        UINT message;
        CREATESTRUCTA create;
    };
    static std::vector<Seen> s_seen;
    s_seen.clear();
    WNDCLASSA windowClass = {};
    windowClass.lpszClassName = "Recording";
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE || message == WM_CREATE) {
            s_seen.push_back({message, *reinterpret_cast<CREATESTRUCTA*>(lParam)});
        }
        return DefWindowProcA(window, message, wParam, lParam);
    };
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    const DWORD style = WS_POPUP | WS_CAPTION;
    HWND window = CreateWindowExA(0, "Recording", "Caption", style, 11, 22, 333, 244, nullptr,
                                  nullptr, nullptr, &data);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].message, static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(s_seen[1].message, static_cast<UINT>(WM_CREATE));
    const CREATESTRUCTA& create = s_seen[1].create;
    EXPECT_EQ(create.lpCreateParams, &data);
    EXPECT_EQ(create.x, 11);
    EXPECT_EQ(create.y, 22);
    EXPECT_EQ(create.cx, 333);
    EXPECT_EQ(create.cy, 244);
    EXPECT_EQ(static_cast<DWORD>(create.style), style);
    EXPECT_STREQ(create.lpszName, "Caption");
    EXPECT_STREQ(create.lpszClass, "Recording");
}

TEST_F(WindowTest, AProcedureCanRefuseCreation) {
    struct Case {
        UINT message;
        LRESULT result;
    };
    for (const Case c : {Case{WM_NCCREATE, FALSE}, Case{WM_CREATE, -1}}) {
        static Case s_refuse;
        s_refuse = c;
        WNDCLASSA windowClass = {};
        windowClass.lpszClassName = "Refusing";
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == s_refuse.message) return s_refuse.result;
            return DefWindowProcA(window, message, wParam, lParam);
        };
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        EXPECT_EQ(CreateWindowExA(0, "Refusing", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr),
                  nullptr);
        // No window of the class is left behind.
        EXPECT_TRUE(UnregisterClassA("Refusing", nullptr));
    }
}

TEST_F(WindowTest, AnUnknownClassGivesNoWindow) {
    EXPECT_EQ(Create("Unknown"), nullptr);
    EXPECT_EQ(Create(nullptr), nullptr);
}

TEST_F(WindowTest, TheClientAreaIsTheOuterSizeLessFrameAndCaption) {
    struct Case {
        const char* what;
        DWORD style;
        int32_t x, y, width, height;
        host::ClientRect expected;
    };
    const DWORD engineStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const std::vector<Case> cases = {
        {"captioned", engineStyle, 109, 71, 806, 625, {112, 93, 800, 600, true}},
        {"negative position", WS_CAPTION, -3, -7, 106, 125, {0, 15, 100, 100, true}},
        {"smaller than the frame", WS_CAPTION, 0, 0, 4, 20, {3, 22, 0, 0, true}},
        {"no caption: all client", WS_POPUP, 5, 6, 80, 60, {5, 6, 80, 60, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::ClientRect client = host::ClientFromOuter(c.style, c.x, c.y, c.width, c.height);
        EXPECT_EQ(client.x, c.expected.x);
        EXPECT_EQ(client.y, c.expected.y);
        EXPECT_EQ(client.width, c.expected.width);
        EXPECT_EQ(client.height, c.expected.height);
        EXPECT_EQ(client.decorated, c.expected.decorated);
    }
    // The metrics that the engine reads give back its 800 by 600.
    HWND window = CreateWindowExA(
        0, "First", "", engineStyle, 0, 0, 800 + 2 * GetSystemMetrics(SM_CXDLGFRAME),
        600 + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION), nullptr,
        nullptr, nullptr, nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(host::GetClientSize(window, &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(WindowTest, ScreenMetricsComeFromTheDisplay) {
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(12345), 0);
}

TEST_F(WindowTest, ShowWindowReportsWhetherTheWindowWasVisible) {
    HWND hidden = Create("First");
    HWND visible = Create("First", WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EXPECT_FALSE(ShowWindow(hidden, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hidden, SW_MINIMIZE));
    EXPECT_TRUE(ShowWindow(hidden, SW_RESTORE));
    EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
    EXPECT_FALSE(ShowWindow(hidden, SW_HIDE));
    EXPECT_TRUE(ShowWindow(visible, SW_SHOW));
    EXPECT_FALSE(ShowWindow(reinterpret_cast<HWND>(uintptr_t{0x1234}), SW_SHOW));
}

TEST_F(WindowTest, DestroyWindowSendsDestroyOnceAndTheHandleDies) {
    HWND window = Create("First");
    Log().clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(Messages(window), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(host::GetClientSize(window, nullptr, nullptr));
    const uint32_t pixel = 0;
    EXPECT_FALSE(host::PresentFrame(window, &pixel, 1, 1, 4));
    // A new window never takes the old handle.
    EXPECT_NE(Create("First"), window);
}

TEST_F(WindowTest, DestroyWindowInsideDestroyFails) {
    static BOOL s_inner;
    s_inner = TRUE;
    WNDCLASSA windowClass = {};
    windowClass.lpszClassName = "Reentrant";
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DESTROY) s_inner = DestroyWindow(window);
        return DefWindowProcA(window, message, wParam, lParam);
    };
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = Create("Reentrant");
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(s_inner);
}

}  // namespace

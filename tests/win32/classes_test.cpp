// The window class registry and the stock handles.
#include "host_fixture.h"

namespace {

class ClassesTest : public HostTest {};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HINSTANCE Module(uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

ATOM Register(const char* name, HINSTANCE instance = nullptr, WNDPROC procedure = Procedure) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass);
}

TEST_F(ClassesTest, ANameRegistersOncePerModule) {
    const ATOM first = Register("Alpha");
    EXPECT_NE(first, 0);
    EXPECT_EQ(Register("Alpha"), 0);
    EXPECT_EQ(Register("ALPHA"), 0);  // names ignore case
    EXPECT_EQ(Register("Alpha", GetModuleHandleA(nullptr)), 0);  // null is the program
    const ATOM other = Register("Alpha", Module(0x5000));
    EXPECT_NE(other, 0);
    EXPECT_NE(other, first);
}

TEST_F(ClassesTest, BadClassesAreRefused) {
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    EXPECT_EQ(Register(nullptr), 0);
    EXPECT_EQ(Register(""), 0);
    EXPECT_EQ(Register("NoProcedure", nullptr, nullptr), 0);
}

TEST_F(ClassesTest, UnregisterNeedsTheClassAndNoWindows) {
    Register("Alpha");
    HWND window = CreateWindowExA(0, "alpha", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassA("Alpha", nullptr));  // a window still uses it
    EXPECT_FALSE(UnregisterClassA("Alpha", Module(0x5000)));
    EXPECT_FALSE(UnregisterClassA("Beta", nullptr));
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClassA("Alpha", nullptr));
    EXPECT_FALSE(UnregisterClassA("Alpha", nullptr));
    EXPECT_NE(Register("Alpha"), 0);  // free again
}

TEST_F(ClassesTest, TheAtomNamesTheClassToo) {
    const ATOM atom = Register("Alpha");
    LPCSTR byAtom = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
    EXPECT_NE(CreateWindowExA(0, byAtom, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

TEST_F(ClassesTest, StockHandlesExistOnlyForSystemResources) {
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_ARROW), nullptr);  // no resources
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(0));
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
}

TEST(KernelTest, SystemRecordsAreFilled) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_GT(version.dwMajorVersion, 0u);
    version.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&version));

    MEMORYSTATUS memory = {};
    GlobalMemoryStatus(&memory);
    EXPECT_EQ(memory.dwLength, sizeof memory);
    EXPECT_GT(memory.dwTotalPhys, 0u);
    EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);

    SYSTEMTIME time = {};
    GetLocalTime(&time);
    EXPECT_GE(time.wYear, 2000);
    EXPECT_TRUE(time.wMonth >= 1 && time.wMonth <= 12);
    EXPECT_LE(time.wDayOfWeek, 6);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
}

}  // namespace

// The message queue: order, filters, the quit message, dispatch and the
// default procedure's close paths.
#include "host_fixture.h"

namespace {

class MessageQueueTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        RegisterClasses();
        first = Create("First");
        second = Create("Second");
        ASSERT_TRUE(first && second);
        Log().clear();
    }

    // Takes every message the filter lets through, as "window:message".
    std::vector<std::pair<HWND, UINT>> Drain(HWND window, UINT low, UINT high) {
        std::vector<std::pair<HWND, UINT>> taken;
        MSG message;
        while (PeekMessageA(&message, window, low, high, PM_REMOVE)) {
            taken.push_back({message.hwnd, message.message});
            if (message.message == WM_QUIT) break;
        }
        return taken;
    }

    HWND first = nullptr;
    HWND second = nullptr;
};

using Taken = std::vector<std::pair<HWND, UINT>>;

TEST_F(MessageQueueTest, MessagesComeOutInTheOrderPosted) {
    ASSERT_TRUE(PostMessageA(first, 0x401, 0, 0));
    ASSERT_TRUE(PostMessageA(second, 0x402, 0, 0));
    ASSERT_TRUE(PostMessageA(nullptr, 0x403, 0, 0));
    ASSERT_TRUE(PostMessageA(first, 0x404, 0, 0));
    EXPECT_EQ(Drain(nullptr, 0, 0),
              (Taken{{first, 0x401}, {second, 0x402}, {nullptr, 0x403}, {first, 0x404}}));
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, AFullQueueRefusesThePostAndKeepsWhatItHolds) {
    // Windows' limit of posted messages; one taken makes room for one.
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(first, 0x401, WPARAM(i), 0)) << i;
    EXPECT_FALSE(PostMessageA(second, 0x402, 0, 0));
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_TRUE(PostMessageA(second, 0x403, 0, 0));
    for (int i = 1; i < 10000; ++i) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(message.wParam, WPARAM(i));
    }
    EXPECT_EQ(Drain(nullptr, 0, 0), (Taken{{second, 0x403}}));
}

TEST_F(MessageQueueTest, NoRemoveLeavesTheMessageAndFillsTheRecord) {
    PostMessageA(first, 0x401, 7, -9);
    MSG message = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(message.hwnd, first);
        EXPECT_EQ(message.message, 0x401u);
        EXPECT_EQ(message.wParam, 7u);
        EXPECT_EQ(message.lParam, -9);
    }
    EXPECT_EQ(Drain(nullptr, 0, 0), (Taken{{first, 0x401}}));
}

TEST_F(MessageQueueTest, FiltersPickByWindowAndRange) {
    struct Case {
        const char* what;
        int window;  // 0 none, 1 first, 2 second, -1 thread messages only
        UINT low, high;
        std::vector<UINT> expected;
    };
    const std::vector<Case> cases = {
        {"no filter", 0, 0, 0, {0x401, 0x402, 0x403, 0x404}},
        {"first window", 1, 0, 0, {0x401, 0x404}},
        {"second window", 2, 0, 0, {0x402}},
        {"thread messages", -1, 0, 0, {0x403}},
        {"range, bounds included", 0, 0x402, 0x403, {0x402, 0x403}},
        {"range and window", 1, 0x402, 0x404, {0x404}},
        {"empty range", 0, 0x405, 0x500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::ResetHost([] {
            host::RunControls controls;
            controls.headless = true;
            return controls;
        }());
        RegisterClasses();
        first = Create("First");
        second = Create("Second");
        PostMessageA(first, 0x401, 0, 0);
        PostMessageA(second, 0x402, 0, 0);
        PostMessageA(nullptr, 0x403, 0, 0);
        PostMessageA(first, 0x404, 0, 0);
        const HWND filter = c.window == 1    ? first
                            : c.window == 2  ? second
                            : c.window == -1 ? reinterpret_cast<HWND>(intptr_t{-1})
                                             : nullptr;
        std::vector<UINT> taken;
        for (const auto& message : Drain(filter, c.low, c.high)) taken.push_back(message.second);
        EXPECT_EQ(taken, c.expected);
        // What the filter left is still there, in order.
        EXPECT_EQ(Drain(nullptr, 0, 0).size(), 4 - c.expected.size());
    }
}

TEST_F(MessageQueueTest, AnUnknownWindowFilterFindsNothing) {
    PostMessageA(first, 0x401, 0, 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, reinterpret_cast<HWND>(uintptr_t{0x1234}), 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t{0x1234}), 0x401, 0, 0));
    EXPECT_EQ(Drain(nullptr, 0, 0), (Taken{{first, 0x401}}));
}

TEST_F(MessageQueueTest, QuitComesOnlyWhenNothingElseWaits) {
    PostMessageA(first, 0x401, 0, 0);
    PostQuitMessage(3);
    PostMessageA(second, 0x402, 0, 0);
    MSG message;
    std::vector<UINT> taken;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(message.message);
        if (message.message == WM_QUIT) {
            EXPECT_EQ(message.hwnd, nullptr);
            EXPECT_EQ(message.wParam, 3u);
        }
    }
    EXPECT_EQ(taken, (std::vector<UINT>{0x401, 0x402, WM_QUIT}));
}

TEST_F(MessageQueueTest, QuitPassesEveryFilterAndStaysUntilRemoved) {
    PostMessageA(first, 0x401, 0, 0);
    PostQuitMessage(0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, second, 0x500, 0x600, PM_NOREMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageA(&message, second, 0x500, 0x600, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(Drain(nullptr, 0, 0), (Taken{{first, 0x401}}));  // quit went once
}

TEST_F(MessageQueueTest, DispatchCallsTheProcedureOfTheMessagesWindow) {
    PostMessageA(second, 0x402, 5, 6);
    PostMessageA(first, 0x401, 1, 2);
    PostMessageA(nullptr, 0x403, 0, 0);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    ASSERT_EQ(Log().size(), 2u);  // the thread message goes to no procedure
    EXPECT_EQ(Log()[0].procedure, 'B');
    EXPECT_EQ(Log()[0].window, second);
    EXPECT_EQ(Log()[0].wParam, 5u);
    EXPECT_EQ(Log()[0].lParam, 6);
    EXPECT_EQ(Log()[1].procedure, 'A');
    EXPECT_EQ(Log()[1].window, first);
}

TEST_F(MessageQueueTest, CloseDestroysTheWindowAndQuitFollowsFromItsProcedure) {
    PostMessageA(first, WM_CLOSE, 0, 0);
    PostMessageA(first, 0x401, 0, 0);  // dropped with its window
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&message);
    EXPECT_EQ(Messages(first), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, AltF4BecomesCloseThroughTheSystemCommand) {
    const LPARAM f4 = static_cast<LPARAM>(1 | (0x3E << 16) | (1 << 29));
    EXPECT_EQ(DefWindowProcA(first, WM_SYSKEYDOWN, VK_F4, f4), 0);
    ASSERT_EQ(Messages(first),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(Log()[0].wParam, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_FALSE(DestroyWindow(first));
}

TEST_F(MessageQueueTest, OtherMessagesLeaveTheWindowAlone) {
    const UINT keys[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYUP, 0x401};
    for (UINT message : keys) EXPECT_EQ(DefWindowProcA(first, message, VK_F4, 0), 0);
    EXPECT_EQ(DefWindowProcA(first, WM_SYSKEYDOWN, 'A', 0), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(DestroyWindow(first));
}

}  // namespace

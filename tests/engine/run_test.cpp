// Run: the message pump, frame timing and callbacks; WindowProc; Shutdown.
#include "engine_fixture.h"

namespace {

struct Frame {
    float frameTime;
    uint32_t lastFrameTime;
};
std::vector<Frame> g_frames;
std::vector<std::string> g_events;
int g_stopAfter = 1;

bool RecordFrame() {
    g_frames.push_back({s_instance->frameTime, s_instance->lastFrameTime});
    return static_cast<int>(g_frames.size()) >= g_stopAfter;
}

void RenderNever() { g_events.push_back("render"); }

class RunTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_frames.clear();
        g_events.clear();
        g_stopAfter = 1;
    }
};

TEST_F(RunTest, TheFrameTimeIsTheMeasuredStepUnlessItExceeds200Ms) {
    struct Case {
        uint32_t start, reading;
        float frameTime;
    } cases[] = {
        {1000, 1001, 0.001f},           {1000, 1200, 0.2f},
        {1000, 1201, 0.01f},            {1000, 61000, 0.01f},
        {0xFFFFFFF0u, 0x0000000Au, 0.026f},  // the clock wrapped at 2^32
    };
    for (const Case& c : cases) {
        fake::Reset();
        g_frames.clear();
        fake::script().clock = {c.start, c.reading, c.reading + 5};
        OXU_Impl* engine = StartedEngine();
        engine->SetUpdateCallback(RecordFrame);
        EXPECT_TRUE(engine->Run());
        ASSERT_EQ(g_frames.size(), 1u);
        EXPECT_EQ(FloatBits(g_frames[0].frameTime), FloatBits(c.frameTime))
            << c.reading - c.start << " ms gave " << g_frames[0].frameTime;
        // A fresh reading, not the one the step was measured with.
        EXPECT_EQ(g_frames[0].lastFrameTime, c.reading + 5);
        engine->Shutdown();
        engine->Release();
    }
}

TEST_F(RunTest, AStepSpinsOnTheClockUntilItMoves) {
    fake::script().clock = {100, 100, 100, 100, 103, 104};
    OXU_Impl* engine = StartedEngine();
    engine->SetUpdateCallback(RecordFrame);
    engine->Run();
    EXPECT_EQ(fake::Calls(), (Calls{"PeekMessageA(null, 0, 0, 1)", "timeGetTime()",
                                    "timeGetTime()", "timeGetTime()", "timeGetTime()",
                                    "timeGetTime()"}));
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(g_frames[0].frameTime, 0.003f);
    EXPECT_EQ(g_frames[0].lastFrameTime, 104u);
}

TEST_F(RunTest, EachStepMeasuresFromTheReadingTakenBeforeTheCallbacks) {
    fake::script().clock = {0, 10, 15, 40, 41};
    g_stopAfter = 2;
    OXU_Impl* engine = StartedEngine();
    engine->SetUpdateCallback(RecordFrame);
    engine->Run();
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_EQ(g_frames[0].frameTime, 0.01f);
    EXPECT_EQ(g_frames[1].frameTime, 0.025f);  // 40 - 15, not 40 - 10
    EXPECT_EQ(g_frames[1].lastFrameTime, 41u);
}

bool Update2() {
    g_events.push_back("u2");
    return std::count(g_events.begin(), g_events.end(), "u2") == 2;
}
void Render2() { g_events.push_back("r2"); }
bool Update1() {
    g_events.push_back("u1");
    return false;
}
void Render1() {
    g_events.push_back("r1");
    s_instance->SetUpdateCallback(Update2);
    s_instance->SetRenderCallback(Render2);
}

TEST_F(RunTest, CallbacksAreReadAfreshEveryStepAndUpdateComesFirst) {
    OXU_Impl* engine = StartedEngine();
    engine->SetUpdateCallback(Update1);
    engine->SetRenderCallback(Render1);
    EXPECT_TRUE(engine->Run());
    EXPECT_EQ(g_events, (Calls{"u1", "r1", "u2", "r2", "u2"}));
}

TEST_F(RunTest, AnUpdateReturningTrueEndsTheLoopBeforeRenderAndKeepsTheWindow) {
    OXU_Impl* engine = StartedEngine();
    engine->SetUpdateCallback(RecordFrame);
    engine->SetRenderCallback(RenderNever);
    EXPECT_TRUE(engine->Run());
    EXPECT_EQ(g_events, Calls{});
    EXPECT_TRUE(fake::FindWindow(engine->window)->alive);
    engine->Shutdown();
    EXPECT_FALSE(fake::FindWindow(fake::LastWindow())->alive);
    EXPECT_EQ(fake::Only({"PeekMessageA"}).size(), 1u);  // the posted quit is never taken
}

TEST_F(RunTest, WithoutCallbacksTheLoopStillPumpsAndTimes) {
    fake::script().onClockRead = [](int reads) {
        if (reads == 5) fake::PostMessage(nullptr, WM_QUIT);
    };
    OXU_Impl* engine = StartedEngine();  // reads the clock once: 1
    EXPECT_TRUE(engine->Run());
    EXPECT_EQ(engine->frameTime, 0.001f);
    EXPECT_EQ(engine->lastFrameTime, 5u);
    EXPECT_EQ(fake::Only({"PeekMessageA"}).size(), 3u);
}

TEST_F(RunTest, EveryWaitingMessageIsDispatchedUntranslatedBeforeAStep) {
    OXU_Impl* engine = StartedEngine();
    fake::PostMessage(engine->window, WM_KEYDOWN, VK_LEFT);
    fake::PostMessage(engine->window, WM_KEYUP, VK_LEFT);
    fake::PostMessage(engine->window, 0x0400, 1, 2);
    engine->SetUpdateCallback(RecordFrame);
    engine->Run();
    EXPECT_EQ(fake::Calls(),
              (Calls{"PeekMessageA(null, 0, 0, 1)", "DispatchMessageA(hwnd1, 0x0100)",
                     "PeekMessageA(null, 0, 0, 1)", "DispatchMessageA(hwnd1, 0x0101)",
                     "PeekMessageA(null, 0, 0, 1)", "DispatchMessageA(hwnd1, 0x0400)",
                     "DefWindowProcA(hwnd1, 0x0400, 1, 2)", "PeekMessageA(null, 0, 0, 1)",
                     "timeGetTime()", "timeGetTime()"}));
}

TEST_F(RunTest, ClosingTheWindowEndsRunAndShutdownStillCleansUp) {
    OXU_Impl* engine = StartedEngine();
    engine->SetRenderCallback(RenderNever);
    fake::PostMessage(engine->window, WM_CLOSE);
    EXPECT_TRUE(engine->Run());
    EXPECT_EQ(fake::Only({"DispatchMessageA", "DefWindowProcA", "DestroyWindow",
                          "PostQuitMessage"}),
              (Calls{"DispatchMessageA(hwnd1, 0x0010)", "DefWindowProcA(hwnd1, 0x0010, 0, 0)",
                     "DestroyWindow(hwnd1)", "PostQuitMessage(0)"}));
    EXPECT_EQ(g_events, Calls{});
    fake::ClearCalls();
    engine->Shutdown();
    EXPECT_EQ(fake::DebugOutput(), (Calls{"\nFinishing..", "The End."}));
    EXPECT_EQ(engine->window, nullptr);
    EXPECT_FALSE(fake::ClassRegistered("OXU__WCLASS"));
    EXPECT_EQ(fake::TimerPeriodsOpen(), 0);
}

TEST_F(EngineTest, WindowProcQuitsOnDestroySwallowsKeysAndPassesTheRest) {
    fake::script().defWindowProcResult = 1234;
    HWND window = reinterpret_cast<HWND>(uintptr_t{0x77});
    struct Case {
        UINT message;
        LRESULT result;
        Calls calls;
    } cases[] = {
        {WM_DESTROY, 0, {"PostQuitMessage(0)"}},
        {WM_KEYDOWN, 0, {}},
        {WM_KEYUP, 0, {}},
        {WM_SYSKEYDOWN, 1234, {"DefWindowProcA(0x77, 0x0104, 7, -9)"}},
        {WM_CREATE, 1234, {"DefWindowProcA(0x77, 0x0001, 7, -9)"}},
        {0x0400, 1234, {"DefWindowProcA(0x77, 0x0400, 7, -9)"}},
    };
    for (const Case& c : cases) {
        fake::ClearCalls();
        EXPECT_EQ(WindowProc(window, c.message, 7, -9), c.result) << c.message;
        EXPECT_EQ(fake::Calls(), c.calls) << c.message;
    }
}

TEST_F(EngineTest, ShutdownEndsTheTimerDestroysTheWindowAndUnregisters) {
    OXU_Impl* engine = StartedEngine();
    engine->Shutdown();
    EXPECT_EQ(fake::Calls(),
              (Calls{"OutputDebugStringA(...)", "timeEndPeriod(1)", "DestroyWindow(hwnd1)",
                     "PostQuitMessage(0)", "UnregisterClassA(\"OXU__WCLASS\", 0x400000)",
                     "OutputDebugStringA(...)"}));
    EXPECT_EQ(fake::DebugOutput(), (Calls{"\nFinishing..", "The End."}));
    EXPECT_EQ(engine->window, nullptr);
}

TEST_F(EngineTest, ShutdownWithoutAModuleHandleSkipsUnregistering) {
    fake::script().moduleHandle = nullptr;
    OXU_Impl* engine = StartedEngine();
    engine->Shutdown();
    EXPECT_EQ(fake::Only({"UnregisterClassA"}), Calls{});
    EXPECT_EQ(fake::DebugOutput(), (Calls{"\nFinishing..", "The End."}));
}

}  // namespace

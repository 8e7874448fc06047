// Init: the banner, the window class and window, the device and its state,
// and the four ways it can fail.
#include "engine_fixture.h"
#include "fixed_states.h"

namespace {

using InitTest = EngineTest;

Calls Join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fake's free memory is 1 byte short of 1536 MiB: whole KiB, rounded down.
TEST_F(InitTest, WritesTheBannerThenInitDone) {
    ASSERT_TRUE(NewEngine()->Init());
    EXPECT_EQ(fake::DebugOutput(), Join(kBanner, {"Init done.\n"}));
    EXPECT_EQ(fake::Only({"GetVersionExA"}), Calls{"GetVersionExA(148)"});
}

TEST_F(InitTest, DateFieldsArePaddedAndOrderedDayMonthYear) {
    fake::script().localTime = {987, 1, 0, 2, 3, 4, 5, 0};
    NewEngine()->Init();
    EXPECT_EQ(fake::DebugOutput().at(2), "Date: 02.01.987, 03:04:05\n");
}

TEST_F(InitTest, RegistersTheWindowClass) {
    ASSERT_TRUE(NewEngine()->Init());
    const WNDCLASSA& c = fake::RegisteredClass();
    EXPECT_EQ(c.style, 0x002Bu);
    EXPECT_EQ(c.lpfnWndProc, WindowProc);
    EXPECT_EQ(c.cbClsExtra, 0);
    EXPECT_EQ(c.cbWndExtra, 0);
    EXPECT_EQ(c.hInstance, fake::script().moduleHandle);
    EXPECT_EQ(c.hIcon, reinterpret_cast<HICON>(uintptr_t{0x2001}));
    EXPECT_EQ(c.hCursor, reinterpret_cast<HCURSOR>(uintptr_t{0x2002}));
    EXPECT_EQ(c.hbrBackground, reinterpret_cast<HBRUSH>(uintptr_t{0x2003}));
    EXPECT_EQ(c.lpszMenuName, nullptr);
    EXPECT_STREQ(c.lpszClassName, "OXU__WCLASS");
    EXPECT_EQ(fake::Only({"LoadIconA", "LoadCursorA", "GetStockObject"}),
              (Calls{"LoadIconA(null, 32512)", "LoadCursorA(null, 32512)", "GetStockObject(4)"}));
}

TEST_F(InitTest, CentresAWindowWhoseClientAreaIs800By600) {
    struct Case {
        int screenWidth, screenHeight;
        const char* window;
    } cases[] = {
        {1920, 1080,
         "CreateWindowExA(0x0, \"OXU__WCLASS\", \"No title\", 0x90CA0000, 557, 227, 806, 625, "
         "null, null, 0x400000, null)"},
        // Smaller than the window: -7 / 2 and -25 / 2 truncate toward zero.
        {799, 600,
         "CreateWindowExA(0x0, \"OXU__WCLASS\", \"No title\", 0x90CA0000, -3, -12, 806, 625, "
         "null, null, 0x400000, null)"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        fake::script().metrics[SM_CXSCREEN] = c.screenWidth;
        fake::script().metrics[SM_CYSCREEN] = c.screenHeight;
        OXU_Impl* engine = NewEngine();
        ASSERT_TRUE(engine->Init());
        EXPECT_EQ(engine->window, fake::LastWindow());
        EXPECT_EQ(fake::Only({"GetSystemMetrics", "CreateWindowExA", "ShowWindow",
                              "timeBeginPeriod"}),
                  (Calls{"GetSystemMetrics(7)", "GetSystemMetrics(8)", "GetSystemMetrics(4)",
                         "GetSystemMetrics(0)", "GetSystemMetrics(1)", c.window,
                         "ShowWindow(hwnd1, 5)", "timeBeginPeriod(1)"}));
        engine->Shutdown();
        engine->Release();
    }
}

TEST_F(InitTest, CreatesTheDeviceAndSetsTheFixedStateInOrder) {
    OXU_Impl* engine = NewEngine();
    ASSERT_TRUE(engine->Init());
    const Calls& calls = fake::Calls();
    auto first = std::find(calls.begin(), calls.end(), "Direct3DCreate9(32)");
    ASSERT_NE(first, calls.end());
    EXPECT_EQ(Calls(first, calls.end()),
              (Calls{"Direct3DCreate9(32)", "IDirect3D9::CreateDevice(0, 1, window, 0x20)",
                     "SetRenderState(22, 1)", "SetRenderState(137, 0)", "SetRenderState(7, 1)",
                     "SetRenderState(27, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)",
                     "SetRenderState(15, 1)", "SetRenderState(24, 1)", "SetRenderState(25, 7)",
                     "SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)",
                     "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 4, 4)",
                     "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 6, 0)",
                     "SetSamplerState(0, 5, 2)", "SetSamplerState(0, 6, 2)",
                     "OutputDebugStringA(...)", "timeGetTime()"}));
    EXPECT_NE(engine->direct3D, nullptr);
    EXPECT_NE(engine->device, nullptr);
    // The tests and benchmarks that draw as the engine does set the same.
    const auto states = std::find(first, calls.end(), "SetRenderState(22, 1)");
    const Calls fixed(states, std::find(states, calls.end(), "OutputDebugStringA(...)"));
    ASSERT_EQ(fixed.size(), 17u);
    fake::ClearCalls();
    SetEngineFixedStates(engine->device);
    EXPECT_EQ(fake::Calls(), fixed);
}

TEST_F(InitTest, PresentParametersAskForAWindowedBackBufferOfTheClientSize) {
    OXU_Impl* engine = NewEngine();
    ASSERT_TRUE(engine->Init());
    ASSERT_EQ(fake::DevicePresentParams().size(), 1u);
    const D3DPRESENT_PARAMETERS& p = fake::DevicePresentParams()[0];
    EXPECT_EQ(p.BackBufferWidth, 0u);
    EXPECT_EQ(p.BackBufferHeight, 0u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.MultiSampleQuality, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, engine->window);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.PresentationInterval, 0u);
    EXPECT_EQ(std::memcmp(&p, &engine->presentParams, sizeof p), 0);
}

TEST_F(InitTest, TheReferenceDeviceStandsInSilentlyForAFailedHardwareDevice) {
    fake::script().createDeviceResults = {D3DERR_NOTAVAILABLE, D3D_OK};
    OXU_Impl* engine = NewEngine();
    ASSERT_TRUE(engine->Init());
    EXPECT_EQ(fake::Only({"IDirect3D9::CreateDevice"}),
              (Calls{"IDirect3D9::CreateDevice(0, 1, window, 0x20)",
                     "IDirect3D9::CreateDevice(0, 2, window, 0x20)"}));
    ASSERT_EQ(fake::DevicePresentParams().size(), 2u);
    EXPECT_EQ(std::memcmp(&fake::DevicePresentParams()[0], &fake::DevicePresentParams()[1],
                          sizeof(D3DPRESENT_PARAMETERS)),
              0);
    EXPECT_NE(engine->device, nullptr);
    EXPECT_EQ(fake::DebugOutput(), Join(kBanner, {"Init done.\n"}));
}

TEST_F(InitTest, StartsTheFrameClockAtTheEnd) {
    fake::script().clock = {4321};
    OXU_Impl* engine = NewEngine();
    ASSERT_TRUE(engine->Init());
    EXPECT_EQ(engine->lastFrameTime, 4321u);
    EXPECT_EQ(engine->GetFrameTime(), 0.0f);
    EXPECT_EQ(fake::Calls().back(), "timeGetTime()");
}

struct Failure {
    const char* name;
    void (*script)();
    Calls log;
    bool shutdown;  // window destroyed, class unregistered, timer request ended
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class InitFailureTest : public EngineTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(InitFailureTest, ReturnsFalseLogsAndUndoesWhatItDid) {
    const Failure& f = GetParam();
    f.script();
    OXU_Impl* engine = NewEngine();
    EXPECT_FALSE(engine->Init());
    EXPECT_EQ(fake::DebugOutput(), Join(kBanner, f.log));
    EXPECT_EQ(fake::TimerPeriodsOpen(), 0);
    EXPECT_EQ(fake::Only({"timeGetTime"}), Calls{});
    if (f.shutdown) {
        EXPECT_EQ(engine->window, nullptr);
        EXPECT_FALSE(fake::FindWindow(fake::LastWindow())->alive);
        EXPECT_FALSE(fake::ClassRegistered("OXU__WCLASS"));
        EXPECT_EQ(fake::Only({"timeEndPeriod"}), Calls{"timeEndPeriod(1)"});
    } else {
        EXPECT_EQ(fake::Only({"timeBeginPeriod", "timeEndPeriod", "Direct3DCreate9"}), Calls{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Init, InitFailureTest,
    ::testing::Values(
        Failure{"RegisterClassFails", [] { fake::script().registerClassResult = 0; }, {}, false},
        Failure{"CreateWindowFails", [] { fake::script().createWindowFails = true; }, {}, false},
        Failure{"NoDirect3D",
                [] { fake::script().direct3DCreateFails = true; },
                {"Can't init direct 3d!\n", "\nFinishing..", "The End."},
                true},
        Failure{"NoDevice",
                [] {
                    fake::script().createDeviceResults = {D3DERR_NOTAVAILABLE,
                                                          D3DERR_NOTAVAILABLE};
                },
                {"Can't create D3D device!\n", "\nFinishing..", "The End."},
                true}),
    [](const ::testing::TestParamInfo<Failure>& info) { return info.param.name; });

TEST_F(InitTest, WhatRemainsAfterEachEarlyFailure) {
    fake::script().registerClassResult = 0;
    EXPECT_FALSE(NewEngine()->Init());
    EXPECT_EQ(fake::Only({"CreateWindowExA"}), Calls{});
    EXPECT_FALSE(fake::ClassRegistered("OXU__WCLASS"));
    s_instance->Release();

    fake::Reset();
    fake::script().createWindowFails = true;
    OXU_Impl* engine = NewEngine();
    EXPECT_FALSE(engine->Init());
    EXPECT_EQ(engine->window, nullptr);
    EXPECT_TRUE(fake::ClassRegistered("OXU__WCLASS"));
}

TEST_F(InitTest, AFailedDeviceLeavesDirect3DSetAndNoDevice) {
    fake::script().createDeviceResults = {D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE};
    OXU_Impl* engine = NewEngine();
    EXPECT_FALSE(engine->Init());
    EXPECT_NE(engine->direct3D, nullptr);
    EXPECT_EQ(engine->device, nullptr);
    engine->Release();
    EXPECT_EQ(fake::LiveObjects(), 0);
}

}  // namespace

// The shared instance, its count, Log, IsKeyDown and the callback setters.
#include "engine_fixture.h"

namespace {

bool UpdateA() { return false; }
bool UpdateB() { return true; }
void RenderA() {}

using InstanceTest = EngineTest;

TEST_F(InstanceTest, FirstGetEngineBuildsTheDefaultsAndTouchesNothingElse) {
    OXU_Impl* engine = NewEngine();
    ASSERT_EQ(engine, s_instance);
    EXPECT_EQ(s_refCount, 1);
    EXPECT_EQ(engine->width, 800);
    EXPECT_EQ(engine->height, 600);
    EXPECT_EQ(engine->title, "No title");
    EXPECT_EQ(engine->instance, fake::script().moduleHandle);
    EXPECT_EQ(engine->window, nullptr);
    EXPECT_EQ(engine->direct3D, nullptr);
    EXPECT_EQ(engine->device, nullptr);
    EXPECT_EQ(engine->updateCallback, nullptr);
    EXPECT_EQ(engine->renderCallback, nullptr);
    EXPECT_EQ(engine->GetFrameTime(), 0.0f);
    EXPECT_EQ(fake::Calls(), Calls{"GetModuleHandleA(null)"});
}

TEST_F(InstanceTest, ReferencesAreCountedAndTheLastReleaseFrees) {
    OXU* first = GetEngine();
    OXU* second = GetEngine();
    EXPECT_EQ(first, second);
    EXPECT_EQ(s_refCount, 2);
    second->Release();
    EXPECT_EQ(s_refCount, 1);
    EXPECT_EQ(s_instance, first);
    first->Release();
    EXPECT_EQ(s_refCount, 0);
    EXPECT_EQ(s_instance, nullptr);
}

TEST_F(InstanceTest, ReleaseWithNoReferenceLeftChangesNothing) {
    OXU_Impl* engine = NewEngine();
    for (int32_t count : {0, -2}) {
        s_refCount = count;
        engine->Release();
        EXPECT_EQ(s_refCount, count);
        EXPECT_EQ(s_instance, engine);
    }
    s_refCount = 1;
}

TEST_F(InstanceTest, AnInstanceMadeAfterTheLastReleaseHasFreshDefaults) {
    OXU* engine = GetEngine();
    engine->SetUpdateCallback(UpdateA);
    engine->SetRenderCallback(RenderA);
    engine->Release();
    OXU_Impl* fresh = NewEngine();
    EXPECT_EQ(s_refCount, 1);
    EXPECT_EQ(fresh->updateCallback, nullptr);
    EXPECT_EQ(fresh->renderCallback, nullptr);
}

TEST_F(InstanceTest, FreeingAStartedInstanceReleasesDeviceThenDirect3D) {
    OXU_Impl* engine = StartedEngine();
    engine->Shutdown();
    engine->Release();
    EXPECT_EQ(fake::Only({"IDirect3DDevice9::Release", "IDirect3D9::Release"}),
              (Calls{"IDirect3DDevice9::Release(device1)", "IDirect3D9::Release(d3d1)"}));
    EXPECT_EQ(fake::LiveObjects(), 0);
}

TEST_F(InstanceTest, LogFormatsInThePrintfMannerAndAddsNothing) {
    OXU* engine = GetEngine();
    engine->Log("OXU version: %X.%X", 1u, 0u);
    engine->Log("\nFinishing..");
    engine->Log("%02d.%02d.%d|%ld|%s", 5, 12, 2026, -7L, "text");
    engine->Log("%s", "");
    // Past the fixed buffer, and on either side of its end.
    const std::string longText(1000, 'x'), filling(255, 'y'), past(256, 'z');
    engine->Log("[%s]", longText.c_str());
    engine->Log("%s", filling.c_str());
    engine->Log("%s", past.c_str());
    EXPECT_EQ(fake::DebugOutput(), (Calls{"OXU version: 1.0", "\nFinishing..", "05.12.2026|-7|text",
                                          "", "[" + longText + "]", filling, past}));
    EXPECT_EQ(fake::Only({"OutputDebugStringA"}).size(), 7u);
}

TEST_F(InstanceTest, IsKeyDownReadsOnlyTheHighBitOfTheKeyState) {
    struct Case {
        SHORT state;
        bool down;
    } cases[] = {{0x0000, false}, {0x0001, false}, {0x7FFF, false},
                 {SHORT(0x8000), true}, {SHORT(0x8001), true}, {SHORT(0xFFFF), true}};
    OXU* engine = GetEngine();
    for (const Case& c : cases) {
        fake::script().keyStates[VK_UP] = c.state;
        EXPECT_EQ(engine->IsKeyDown(VK_UP), c.down) << "state " << c.state;
    }
    EXPECT_EQ(fake::Only({"GetKeyState"}).back(), "GetKeyState(38)");
}

TEST_F(InstanceTest, SettersKeepTheLastCallbackAndAcceptEmpty) {
    OXU_Impl* engine = NewEngine();
    engine->SetUpdateCallback(UpdateA);
    engine->SetUpdateCallback(UpdateB);
    EXPECT_EQ(engine->updateCallback, UpdateB);
    engine->SetUpdateCallback(nullptr);
    EXPECT_EQ(engine->updateCallback, nullptr);
    engine->SetRenderCallback(RenderA);
    EXPECT_EQ(engine->renderCallback, RenderA);
    engine->SetRenderCallback(nullptr);
    EXPECT_EQ(engine->renderCallback, nullptr);
}

}  // namespace

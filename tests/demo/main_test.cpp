// wWinMain end to end on the fake platform.
#include "engine_fixture.h"

#include "camera.h"
#include "demo.h"
#include "scene.h"

namespace {

class MainTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_cameraX = g_cameraZ = g_cameraYaw = 0.0f;
    }
    void TearDown() override {
        g_engine = nullptr;
        EngineTest::TearDown();
    }
    int RunMain() { return wWinMain(fake::script().moduleHandle, nullptr, nullptr, SW_SHOWDEFAULT); }
};

TEST_F(MainTest, AFullRunEndsWhenTheWindowIsClosed) {
    fake::script().keyStates[VK_UP] = SHORT(0x8000);
    fake::script().onPresent = [](int frames) {
        if (frames == 3) fake::PostMessage(fake::LastWindow(), WM_CLOSE);
    };
    EXPECT_EQ(RunMain(), 0);
    Calls expected = kBanner;
    expected.insert(expected.end(), {"Init done.\n", "\nFinishing..", "The End."});
    EXPECT_EQ(fake::DebugOutput(), expected);
    EXPECT_EQ(fake::PresentCount(), 3);
    EXPECT_FLOAT_EQ(g_cameraZ, 0.3f);

    // The scene is complete before the first frame.
    const Calls& calls = fake::Calls();
    const auto created = std::find(calls.begin(), calls.end(),
                                   "CreateTexture(256, 256, 0, 0x400, 21, 1)");
    const auto projection = std::find(calls.begin(), calls.end(), "SetTransform(3)");
    const auto firstFrame = std::find(calls.begin(), calls.end(), "BeginScene()");
    EXPECT_LT(created, projection);
    EXPECT_LT(projection, firstFrame);
    EXPECT_EQ(fake::Draws().size(), 3u);

    EXPECT_EQ(s_instance, nullptr);
    EXPECT_EQ(s_refCount, 0);
    EXPECT_FALSE(fake::ClassRegistered("OXU__WCLASS"));
    EXPECT_EQ(fake::TimerPeriodsOpen(), 0);
    EXPECT_EQ(fake::LiveObjects(), 1);  // the scene's texture, kept to the end
}

TEST_F(MainTest, AFailedInitSkipsTheSceneAndTheLoop) {
    struct Case {
        void (*script)();
        Calls log;
    } cases[] = {
        {[] { fake::script().registerClassResult = 0; }, {}},
        {[] { fake::script().direct3DCreateFails = true; },
         {"Can't init direct 3d!\n", "\nFinishing..", "The End."}},
    };
    for (const Case& c : cases) {
        fake::Reset();
        c.script();
        EXPECT_EQ(RunMain(), 0);
        Calls expected = kBanner;
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(fake::DebugOutput(), expected);
        EXPECT_EQ(fake::Only({"CreateTexture", "PeekMessageA", "GetKeyState"}), Calls{});
        EXPECT_EQ(s_instance, nullptr);
        EXPECT_EQ(s_refCount, 0);
        EXPECT_EQ(fake::LiveObjects(), 0);
    }
}

TEST_F(MainTest, OnUpdateNeverEndsTheLoop) {
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(OnUpdate());
}

}  // namespace

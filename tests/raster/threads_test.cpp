// The picture must not depend on how many threads draw it.
#include <gtest/gtest.h>

#include "scenes.h"

namespace rastertest {
namespace {

class ThreadsAgree : public ::testing::TestWithParam<SceneCase> {
protected:
    void TearDown() override { raster::SetThreadCount(0); }
};

TEST_P(ThreadsAgree, OneTwoAndEightThreadsDrawTheSamePixels) {
    raster::SetThreadCount(1);
    ASSERT_EQ(raster::ThreadCount(), 1);
    const Canvas one = RenderScene(GetParam());
    EXPECT_GT(one.CountNot(0xFF204060u), 20000);  // drawn, and large enough to be split
    for (int threads : {2, 8}) {
        raster::SetThreadCount(threads);
        ASSERT_EQ(raster::ThreadCount(), threads);
        EXPECT_EQ(Differences(one, RenderScene(GetParam())), 0) << threads << " threads";
    }
}

// Fills large enough to be split into bands still cover exactly their rectangle.
TEST(ThreadedFills, CoverExactlyTheirRectangle) {
    const raster::Rect rects[] = {{3, 5, 637, 198}, {0, 0, 640, 200}, {-10, 1, 700, 199}};
    for (int threads : {1, 8}) {
        raster::SetThreadCount(threads);
        for (const raster::Rect& rect : rects) {
            Canvas canvas(640, 200, 0xFF000000u, 0xFFFF);
            const raster::Target target = canvas.MakeTarget();
            raster::FillColour(target.colour, rect, 0x12345678u);
            raster::FillDepth(target.depth, rect, 0x1234);
            int wrong = 0;
            for (int y = 0; y < canvas.height; ++y) {
                for (int x = 0; x < canvas.width; ++x) {
                    const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                    wrong += canvas.At(x, y) != (inside ? 0x12345678u : 0xFF000000u);
                    wrong += canvas.DepthAt(x, y) != (inside ? 0x1234 : 0xFFFF);
                }
            }
            EXPECT_EQ(wrong, 0) << threads << " threads, rect from " << rect.left << ", " << rect.top;
        }
    }
    raster::SetThreadCount(0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ThreadsAgree, ::testing::ValuesIn(SceneCases()),
                         [](const auto& info) { return SceneName(info.param); });

}  // namespace
}  // namespace rastertest

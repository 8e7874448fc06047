// The picture must not depend on how many threads draw it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// Copies large enough to be split into bands write every row once, between
// buffers of different pitches, and leave the bytes around the rows alone.
TEST(ThreadedCopies, CopyEveryRowAndNothingElse) {
    struct Case {
        size_t rowBytes, sourcePitch, targetPitch;
        int rows;
    };
    const Case cases[] = {{3200, 3200, 3200, 600}, {3200, 3200, 3200, 601},
                          {2001, 2048, 2004, 333}, {100, 100, 100, 3}};
    for (int threads : {1, 8}) {
        raster::SetThreadCount(threads);
        for (const Case& c : cases) {
            std::vector<uint8_t> source(c.sourcePitch * size_t(c.rows));
            for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + i / 251);
            std::vector<uint8_t> target(c.targetPitch * size_t(c.rows), 0xA5);
            raster::CopyRows(target.data(), c.targetPitch, source.data(), c.sourcePitch, c.rowBytes, c.rows);
            int wrong = 0;
            for (int y = 0; y < c.rows; ++y) {
                for (size_t x = 0; x < c.targetPitch; ++x) {
                    const uint8_t expected = x < c.rowBytes ? source[size_t(y) * c.sourcePitch + x] : 0xA5;
                    wrong += target[size_t(y) * c.targetPitch + x] != expected;
                }
            }
            EXPECT_EQ(wrong, 0) << threads << " threads, " << c.rows << " rows of " << c.rowBytes;
        }
    }
    raster::SetThreadCount(0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ThreadsAgree, ::testing::ValuesIn(SceneCases()),
                         [](const auto& info) { return SceneName(info.param); });

}  // namespace
}  // namespace rastertest

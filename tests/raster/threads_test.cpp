// The picture must not depend on how many threads draw it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Scenes, ThreadsAgree, ::testing::ValuesIn(SceneCases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace rastertest

// The picture must not depend on the instruction set the pixel loops use.
#include <gtest/gtest.h>

#include "scenes.h"

namespace rastertest {
namespace {

using raster::InstructionSet;

class InstructionSetsAgree : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override { initial_ = raster::CurrentInstructionSet(); }
    void TearDown() override { raster::SetInstructionSet(initial_); }
    InstructionSet initial_ = InstructionSet::Portable;
};

TEST_P(InstructionSetsAgree, PortableSse2AndAvx2DrawTheSamePixels) {
    ASSERT_TRUE(raster::SetInstructionSet(InstructionSet::Portable));
    const Canvas portable = RenderScene(GetParam());
    EXPECT_GT(portable.CountNot(0xFF204060u), 20000);
    int compared = 0;
    for (InstructionSet set : {InstructionSet::Sse2, InstructionSet::Avx2}) {
        if (!raster::SetInstructionSet(set)) {
            continue;  // not on this CPU or build
        }
        EXPECT_EQ(raster::CurrentInstructionSet(), set);
        EXPECT_EQ(Differences(portable, RenderScene(GetParam())), 0) << "instruction set " << int(set);
        ++compared;
    }
#if defined(__x86_64__) && !defined(RASTER_PORTABLE)
    EXPECT_GE(compared, 1);  // every x86-64 has SSE2
#endif
}

TEST(InstructionSets, RefusingOneChangesNothing) {
    const InstructionSet initial = raster::CurrentInstructionSet();
    for (InstructionSet set : {InstructionSet::Sse2, InstructionSet::Avx2}) {
        if (!raster::SetInstructionSet(set)) {
            EXPECT_EQ(raster::CurrentInstructionSet(), initial);
        }
        raster::SetInstructionSet(initial);
    }
    EXPECT_TRUE(raster::SetInstructionSet(InstructionSet::Portable));
    EXPECT_EQ(raster::CurrentInstructionSet(), InstructionSet::Portable);
    raster::SetInstructionSet(initial);
}

INSTANTIATE_TEST_SUITE_P(Scenes, InstructionSetsAgree, ::testing::ValuesIn(SceneCases()),
                         [](const auto& info) { return SceneName(info.param); });

}  // namespace
}  // namespace rastertest

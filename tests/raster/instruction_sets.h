// Each instruction set the build and the CPU have, in turn, for the tests
// that hold them to each other or to a formula.
#pragma once

#include <gtest/gtest.h>

#include "raster.h"

namespace rastertest {

// Calls body(set, index) in each instruction set there is, the portable one
// first (index 0), inside a trace that names it, and puts back the set that
// was current. Returns how many there were: 1 at least.
template <typename Body>
int ForEachInstructionSet(Body body) {
    const raster::InstructionSet initial = raster::CurrentInstructionSet();
    int sets = 0;
    for (const raster::InstructionSet set :
         {raster::InstructionSet::Portable, raster::InstructionSet::Sse2, raster::InstructionSet::Avx2}) {
        if (!raster::SetInstructionSet(set)) {
            continue;  // not in this build, or not on this CPU
        }
        SCOPED_TRACE(testing::Message() << "instruction set " << int(set));
        body(set, sets++);
    }
    raster::SetInstructionSet(initial);
    return sets;
}

}  // namespace rastertest

// The masks of blocks crossed by edges: every form the traversal chooses
// from gives the bits of the definition, a pixel inside when no edge's
// value there is negative.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "coverage.h"

namespace rastertest {
namespace {

using raster::CrossingEdge;

uint64_t DefinedMask(const CrossingEdge* edges, int count) {
    uint64_t mask = 0;
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            bool inside = true;
            for (int k = 0; k < count; ++k) {
                inside = inside && int64_t(edges[k].value) + int64_t(j) * edges[k].stepY +
                                           int64_t(i) * edges[k].stepX >= 0;
            }
            mask |= uint64_t(inside) << (j * 8 + i);
        }
    }
    return mask;
}

// An edge crossing the block, as the traversal hands it over: its least and
// greatest values in the block on either side of 0, all within 32 bits.
CrossingEdge Crossing(uint64_t& seed, int32_t reach) {
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(seed >> 33);
    };
    for (;;) {
        const int32_t sx = int32_t(next() % (2u * uint32_t(reach) + 1)) - reach;
        const int32_t sy = int32_t(next() % (2u * uint32_t(reach) + 1)) - reach;
        const int64_t low = 7 * (int64_t(sx < 0 ? sx : 0) + (sy < 0 ? sy : 0));
        const int64_t high = 7 * (int64_t(sx > 0 ? sx : 0) + (sy > 0 ? sy : 0));
        if (high - low == 0 || high - low > std::numeric_limits<int32_t>::max()) {
            continue;
        }
        // A value with the block's least below 0 and its greatest at or above.
        const int64_t value = -low - 1 - int64_t(next() % uint64_t(high - low));
        if (value + low < 0 && value + high >= 0) {
            return {int32_t(value), sx, sy};
        }
    }
}

struct Form {
    const char* name;
    uint64_t (*mask)(const CrossingEdge*, int);
    bool available;
};

std::vector<Form> Forms() {
    std::vector<Form> forms{{"default", raster::CrossingMask, true}};
#if defined(__x86_64__) && !defined(RASTER_PORTABLE)
    forms.push_back({"avx2", raster::CrossingMaskAvx2, bool(__builtin_cpu_supports("avx2"))});
#endif
    return forms;
}

TEST(CrossingMask, EveryFormGivesTheDefinedBits) {
    // Steps of sub-pixel edges from a pixel's fraction to the 32-bit limit.
    const int32_t reaches[] = {3, 256, 70000, 30000000, std::numeric_limits<int32_t>::max() / 7};
    int compared = 0;
    for (const Form& form : Forms()) {
        if (!form.available) {
            continue;
        }
        uint64_t seed = 5;
        for (int32_t reach : reaches) {
            for (int count = 1; count <= 3; ++count) {
                int partial = 0;
                for (int n = 0; n < 2000; ++n) {
                    CrossingEdge edges[3];
                    for (int k = 0; k < count; ++k) {
                        edges[k] = Crossing(seed, reach);
                    }
                    const uint64_t expected = DefinedMask(edges, count);
                    partial += expected != 0 && expected != ~0ull;
                    ASSERT_EQ(form.mask(edges, count), expected)
                        << form.name << ", reach " << reach << ", " << count << " edges, value "
                        << edges[0].value << " steps " << edges[0].stepX << ", " << edges[0].stepY;
                }
                // Mostly blocks cut in two, not ones the edges happen to leave whole.
                EXPECT_GT(partial, 1000) << form.name << ", reach " << reach << ", " << count << " edges";
            }
        }
        ++compared;
    }
    EXPECT_GE(compared, 1);
}

}  // namespace
}  // namespace rastertest

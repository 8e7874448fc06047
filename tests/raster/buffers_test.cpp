// Rectangle fills and the integer pixel rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pixel_ops.h"
#include "raster.h"

namespace rastertest {
namespace {

TEST(FillColour, ClipsToTheBufferAndKeepsThePadding) {
    const struct {
        raster::Rect rect;
        int filled;
    } cases[] = {{{1, 1, 3, 2}, 2},     {{-5, -5, 2, 2}, 4},  {{3, 2, 100, 100}, 1},
                 {{2, 2, 2, 3}, 0},     {{3, 1, 1, 3}, 0},    {{-10, 0, -2, 3}, 0},
                 {{0, 0, 4, 3}, 12}};
    for (const auto& c : cases) {
        // 4 x 3 pixels with a pitch of 6: the two padding pixels of a row stay.
        std::vector<uint32_t> pixels(6 * 3, 7u);
        raster::FillColour({pixels.data(), 4, 3, 6}, c.rect, 0xAABBCCDDu);
        int filled = 0;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 6; ++x) {
                const uint32_t p = pixels[size_t(y) * 6 + x];
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top &&
                                    y < c.rect.bottom && x < 4;
                EXPECT_EQ(p, inside ? 0xAABBCCDDu : 7u) << x << "," << y;
                filled += p == 0xAABBCCDDu;
            }
        }
        EXPECT_EQ(filled, c.filled);
    }
}

TEST(FillDepth, ClipsToTheBuffer) {
    std::vector<uint16_t> values(5 * 2, 1);
    raster::FillDepth({values.data(), 5, 2, 5}, {4, -1, 9, 1}, 0xFFFF);
    EXPECT_EQ(values, (std::vector<uint16_t>{1, 1, 1, 1, 0xFFFF, 1, 1, 1, 1, 1}));
    raster::FillDepth({nullptr, 5, 2, 5}, {0, 0, 5, 2}, 0);  // no buffer: nothing to do
}

TEST(PixelOps, Div255IsRoundToNearestOverItsRange) {
    for (uint32_t x = 0; x <= 65535; ++x) {
        ASSERT_EQ(raster::Div255(x), uint32_t(std::floor(x / 255.0 + 0.5))) << x;
    }
    for (uint32_t x : {0u, 127u, 128u, 65025u, 32767u}) {
        const uint32_t lanes = x << 16 | (65025u - x);
        EXPECT_EQ(raster::Div255Lanes(lanes), raster::Div255(x) << 16 | raster::Div255(65025u - x));
    }
}

// The weighted sum of the four texels is rounded once: rounding each row's
// blend first moves some channels by a level (one of them decides an alpha
// test at the reference value).
TEST(PixelOps, BilinearRoundsTheWeightedSumOnce) {
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n < 100000; ++n) {
        const uint32_t c[4] = {next(), next(), next(), next()};
        const uint32_t wx = next() >> 24, wy = next() >> 24;
        const uint32_t out = raster::Bilinear(c[0], c[1], c[2], c[3], wx, wy);
        for (int i = 0; i < 4; ++i) {
            auto at = [&](int t) { return double((c[t] >> (8 * i)) & 0xFF); };
            const double sum = at(0) * (256 - wx) * (256 - wy) + at(1) * wx * (256 - wy) +
                               at(2) * (256 - wx) * wy + at(3) * wx * wy;
            ASSERT_EQ((out >> (8 * i)) & 0xFF, uint32_t(std::floor(sum / 65536.0 + 0.5)))
                << std::hex << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << std::dec << " " << wx << " "
                << wy;
        }
    }
    // One texel of 1 among zeros at the centre weighs 1/4: the sum rounds to
    // 0, where rounding its row (1/2) first would give 1. Alphas 254, 255
    // over 253, 254 at the centre: 254, not 255.
    EXPECT_EQ(raster::Bilinear(1, 0, 0, 0, 128, 128), 0u);
    EXPECT_EQ(raster::Bilinear(0xFE000000u, 0xFF000000u, 0xFD000000u, 0xFE000000u, 128, 128), 0xFE000000u);
}

}  // namespace
}  // namespace rastertest

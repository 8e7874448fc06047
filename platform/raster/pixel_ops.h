// Integer pixel arithmetic shared by every inner loop. Each operation has one
// rounding rule, so every code path gives the same bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "lane_math.h"
#include "raster.h"
#include "shade.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// Two 8-bit channels in 16-bit lanes: bytes 0 and 2 (blue, red) or, after a
// shift by 8, bytes 1 and 3 (green, alpha).
constexpr uint32_t kLaneMask = 0x00FF00FFu;

// round(x / 255) for 0 <= x <= 65535, halves rounded up; exact over that range.
inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Div255 in both 16-bit lanes of a word (the SIMD kernels have the same for
// every 16-bit lane of a register); each lane must stay at or below 65025.
inline uint32_t Div255Lanes(uint32_t x) {
    x += 0x00800080u;
    x += (x >> 8) & kLaneMask;
    return (x >> 8) & kLaneMask;
}

// Modulate: round(a * b / 255) per channel, halves up. 255 is the identity.
inline uint32_t ModulateArgb(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t product = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu);
        out |= Div255(product) << shift;
    }
    return out;
}

// Channels 0 and 2 of c (shift 0) or 1 and 3 (shift 8), at bits 0 and 32.
inline uint64_t ChannelPair(uint32_t c, int shift) {
    const uint64_t x = (c >> shift) & kLaneMask;
    return (x & 0xFFu) | ((x & 0xFF0000u) << 16);
}

// Bilinear blend of four texels (c10 right of c00, c01 below it) by weights
// wx, wy of 0..255 (over 256) of the second column and row: per channel
// round((c00 (256 - wx) (256 - wy) + c10 wx (256 - wy) + c01 (256 - wx) wy
// + c11 wx wy) / 65536), halves up, the weighted sum rounded once. Each
// row's sum is at most 255 * 256 and the whole below 2^24: two channels
// share a 64-bit word.
inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
    const uint64_t ix = 256 - wx, iy = 256 - wy;
    uint32_t out = 0;
    for (int shift = 0; shift < 16; shift += 8) {
        const uint64_t top = ChannelPair(c00, shift) * ix + ChannelPair(c10, shift) * wx;
        const uint64_t bottom = ChannelPair(c01, shift) * ix + ChannelPair(c11, shift) * wx;
        const uint64_t sum = top * iy + bottom * wy + 0x0000800000008000u;
        out |= uint32_t(((sum >> 16) & 0xFFu) | ((sum >> 32) & 0xFF0000u)) << shift;
    }
    return out;
}

// Comparison results as the bits of a Compare value: bit 0 less, bit 1
// equal, bit 2 greater; the enum's order makes `func` the set of passing results.
inline bool ComparePasses(Compare func, uint32_t value, uint32_t reference) {
    uint32_t result = uint32_t(value >= reference) + uint32_t(value > reference);
    return (uint32_t(func) >> result) & 1u;
}

// src * Fs + dst * Fd per channel, each factor 0..255 standing for 0..1.
// The destination is read only when it can change the result.
inline uint32_t Blend(const ShadeContext& ctx, uint32_t src, const uint32_t* dstPixel) {
    const SourceFactors<uint32_t> factors = SourceFactorsOf(src, ctx);
    if (KeepsSource(factors)) {
        return src;  // the exact result of either rule below
    }
    const uint32_t fs = factors.fs, fd = factors.fd;
    const uint32_t dst = *dstPixel;
    if (ctx.blendInLanes) {
        // Lanes stay at or below 255 * 255; the result is round(x / 255).
        const uint32_t lo = (src & kLaneMask) * fs + (dst & kLaneMask) * fd;
        const uint32_t hi = ((src >> 8) & kLaneMask) * fs + ((dst >> 8) & kLaneMask) * fd;
        return Div255Lanes(lo) | (Div255Lanes(hi) << 8);
    }
    // Factors may sum to 510: round(x / 255), halves up, then saturate.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t x = ((src >> shift) & 0xFFu) * fs + ((dst >> shift) & 0xFFu) * fd;
        out |= std::min<uint32_t>((2 * x + 255) / 510, 255u) << shift;
    }
    return out;
}

}  // namespace
}  // namespace raster

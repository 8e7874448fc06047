// Integer pixel arithmetic shared by every inner loop. Each operation has one
// rounding rule, so every code path gives the same bits.
#pragma once

#include <cstdint>

#include "raster.h"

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

// Div255 in both 16-bit lanes at once; each lane must stay at or below 65025.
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

// Linear blend of two colours by weight/256 (weight 0..256):
// round((a * (256 - weight) + b * weight) / 256) per channel, halves up.
inline uint32_t Lerp256(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t inv = 256 - weight;
    uint32_t lo = (a & kLaneMask) * inv + (b & kLaneMask) * weight + 0x00800080u;
    uint32_t hi = ((a >> 8) & kLaneMask) * inv + ((b >> 8) & kLaneMask) * weight + 0x00800080u;
    return ((lo >> 8) & kLaneMask) | (hi & ~kLaneMask);
}

// Comparison results as the bits of a Compare value: bit 0 less, bit 1
// equal, bit 2 greater; the enum's order makes `func` the set of passing results.
inline bool ComparePasses(Compare func, uint32_t value, uint32_t reference) {
    uint32_t result = uint32_t(value >= reference) + uint32_t(value > reference);
    return (uint32_t(func) >> result) & 1u;
}

}  // namespace
}  // namespace raster

// Values that make the platform's arithmetic fail if it is careless: the
// special floats, edges of the integer ranges, and sizes around limits.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzz {

inline float PickFloat(FuzzedDataProvider& in) {
    static const float kSpecial[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-6f, -1e-6f, 1e38f, -1e38f, 3.4028235e38f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(), 1e-38f, 1e-45f, 16777216.0f, 2147483648.0f,
        -2147483904.0f, 4294967296.0f, 800.0f, 600.0f, 0.999999f};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.PickValueInArray(kSpecial);
    case 1: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default: return in.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f);
    }
}

// A 32-bit size or count: mostly small, sometimes at or past an edge.
inline uint32_t PickSize(FuzzedDataProvider& in, uint32_t small) {
    static const uint32_t kEdges[] = {0u,         1u,          2u,          3u,
                                      4095u,      4096u,       4097u,       8192u,
                                      8193u,      65535u,      65536u,      0x7FFFFFFFu,
                                      0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x10000000u,
                                      0x10000001u, 0x0AAAAAABu};
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return in.PickValueInArray(kEdges);
    return in.ConsumeIntegralInRange<uint32_t>(0, small);
}

// A signed coordinate: mostly near the texture, sometimes at an edge.
inline int32_t PickCoordinate(FuzzedDataProvider& in, int32_t small) {
    static const int32_t kEdges[] = {0, -1, 1, INT32_MIN, INT32_MAX, INT32_MIN + 1,
                                     INT32_MAX - 1, 4096, -4096, 65536};
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return in.PickValueInArray(kEdges);
    return in.ConsumeIntegralInRange<int32_t>(-2, small);
}

}  // namespace fuzz

// What a frame of the demo costs at least: the colour and depth buffers of
// 800 by 600 cleared, and the colour copied out once, as presenting does.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

struct MemoryFloor {
    static const int kWidth = 800, kHeight = 600;
    std::vector<uint32_t> colour = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(size_t(kWidth) * kHeight);
    std::vector<uint32_t> window = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    void Run() {
        std::memset(colour.data(), 0x32, colour.size() * 4);
        std::memset(depth.data(), 0xFF, depth.size() * 2);
        std::memcpy(window.data(), colour.data(), colour.size() * 4);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
};

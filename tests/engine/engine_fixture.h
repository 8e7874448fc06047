// A fresh fake platform and no engine instance around every test.
#pragma once

#include "fake_platform.h"
#include "oxu_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override;

    // The shared instance, created through GetEngine.
    OXU_Impl* NewEngine() { return static_cast<OXU_Impl*>(GetEngine()); }
    // An instance whose Init succeeded, with the call record cleared.
    OXU_Impl* StartedEngine();
};

using Calls = std::vector<std::string>;

// The six banner rows that Init writes on the fake platform's defaults.
extern const Calls kBanner;

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Exact element-by-element comparison of two matrices (0 equals -0).
::testing::AssertionResult SameMatrix(const D3DMATRIX& actual, const D3DMATRIX& expected);

#include "engine_fixture.h"

const Calls kBanner = {"OXU Started..\n",
                       "OXU version: 1.0",
                       "Date: 22.12.2026, 09:05:07\n",
                       "Application: No title",
                       "OS: Windows 5.1.2600",
                       "Memory: 2097152K total, 1572863K free\n"};

void EngineTest::TearDown() {
    if (s_refCount <= 0 && s_instance) s_refCount = 1;
    while (s_instance) s_instance->Release();
    fake::Reset();
}

OXU_Impl* EngineTest::StartedEngine() {
    OXU_Impl* engine = NewEngine();
    EXPECT_TRUE(engine->Init());
    fake::ClearCalls();
    return engine;
}

::testing::AssertionResult SameMatrix(const D3DMATRIX& actual, const D3DMATRIX& expected) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(actual.m[r][c] == expected.m[r][c]))
                return ::testing::AssertionFailure()
                       << "element [" << r << "][" << c << "] is " << actual.m[r][c]
                       << ", expected " << expected.m[r][c];
    return ::testing::AssertionSuccess();
}

// The millisecond clock and the timer resolution requests.
#include "host_fixture.h"

#include "clock.h"

#include <mmsystem.h>

#include <chrono>

namespace {

class ClockTest : public HostTest {};

TEST_F(ClockTest, TheClockWrapsAtTwoToThe32AndDifferencesStayTrue) {
    // Put the clock 50 ms before its wrap and read it until it has wrapped.
    // A thread put off for longer between setting the clock and reading it
    // finds it wrapped already (the reading is then below the wrap's last
    // 50 ms): it sets it again.
    DWORD before = 0;
    std::chrono::steady_clock::time_point start;
    for (int attempt = 0; attempt < 100 && before < 0xFFFFFFFFu - 50u; ++attempt) {
        host::SetClockBias(0);
        host::SetClockBias(static_cast<uint32_t>(0u - timeGetTime() - 50u));
        start = std::chrono::steady_clock::now();
        before = timeGetTime();
    }
    ASSERT_GE(before, 0xFFFFFFFFu - 50u);
    DWORD after = before;
    while (after >= before && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        after = timeGetTime();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    EXPECT_LT(after, 0x80000000u);  // wrapped to the start of its range
    // The difference across the wrap is the time that passed.
    EXPECT_LE(static_cast<DWORD>(after - before), static_cast<DWORD>(elapsed) + 2u);
}

TEST_F(ClockTest, TheTickCountIsTheMillisecondClock) {
    const DWORD before = timeGetTime();
    const DWORD ticks = GetTickCount();
    const DWORD after = timeGetTime();
    EXPECT_LE(static_cast<DWORD>(ticks - before), static_cast<DWORD>(after - before));
}

TEST_F(ClockTest, ThePerformanceCounterTicksAtItsFrequencyAndSleepWaitsAtLeastItsTime) {
    LARGE_INTEGER frequency = {}, first = {}, second = {};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    const auto end = std::chrono::steady_clock::now();
    // At least the 20 ms slept, and no more than what the steady clock saw.
    const LONGLONG ticks = second.QuadPart - first.QuadPart;
    EXPECT_GE(ticks, 20 * frequency.QuadPart / 1000);
    EXPECT_LE(ticks, std::chrono::duration_cast<std::chrono::microseconds>(end - start).count() * 10 + 10);
    Sleep(0);  // gives up the time slice and returns
}

TEST_F(ClockTest, TheClockNeverRunsBack) {
    DWORD last = timeGetTime();
    for (int i = 0; i < 100000; ++i) {
        const DWORD now = timeGetTime();
        ASSERT_LT(static_cast<DWORD>(now - last), 0x80000000u);
        last = now;
    }
}

TEST_F(ClockTest, EveryEndNeedsAMatchingBegin) {
    struct Step {
        bool begin;
        UINT period;
        MMRESULT expected;
    };
    const std::vector<Step> steps = {
        {false, 1, TIMERR_NOCANDO},  // nothing begun
        {true, 1, TIMERR_NOERROR},   {true, 1, TIMERR_NOERROR},  {true, 5, TIMERR_NOERROR},
        {false, 2, TIMERR_NOCANDO},  // no request for 2 ms
        {false, 1, TIMERR_NOERROR},  {false, 1, TIMERR_NOERROR},
        {false, 1, TIMERR_NOCANDO},  // both 1 ms requests ended
        {false, 5, TIMERR_NOERROR},  {true, 0, TIMERR_NOCANDO},  // no 0 ms period
        {false, 0, TIMERR_NOCANDO},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const MMRESULT result = step.begin ? timeBeginPeriod(step.period) : timeEndPeriod(step.period);
        EXPECT_EQ(result, step.expected) << "step " << i;
    }
}

}  // namespace

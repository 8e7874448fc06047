// The millisecond clock and the timer resolution requests.
#include "host_fixture.h"

#include "clock.h"

#include <mmsystem.h>

namespace {

class ClockTest : public HostTest {};

TEST_F(ClockTest, TheClockWrapsAtTwoToThe32AndDifferencesStayTrue) {
    // Put the clock 3 ms before its wrap and read it until it has wrapped.
    host::SetClockBias(0);
    host::SetClockBias(static_cast<uint32_t>(0u - timeGetTime() - 3u));
    const DWORD before = timeGetTime();
    EXPECT_GE(before, 0xFFFFFFF0u);
    DWORD after = before;
    while (after >= before) after = timeGetTime();
    EXPECT_LT(after, 0x10u);
    EXPECT_LT(static_cast<DWORD>(after - before), 0x10u);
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

// The millisecond clock behind timeGetTime.
#pragma once

#include <cstdint>

namespace host {

// Moves the clock's readings by an amount, so that tests can put the clock
// just before its wrap at 2^32 ms.
void SetClockBias(uint32_t milliseconds);

void ResetTimerRequests();

}  // namespace host

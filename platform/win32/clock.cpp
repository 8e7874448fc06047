// The winmm timer subset: a monotonic millisecond clock and counted
// resolution requests.
#include "clock.h"

#include <mmsystem.h>

#include <map>
#include <new>
#include <time.h>

namespace host {
namespace {

uint32_t s_bias = 0;
std::map<UINT, uint32_t> s_requests;  // open requests per period

// The periods that Windows' timer accepts, 1 ms to 1,000 s.
const UINT kShortestPeriod = 1;
const UINT kLongestPeriod = 1000000;

}  // namespace

void SetClockBias(uint32_t milliseconds) { s_bias = milliseconds; }

void ResetTimerRequests() { s_requests.clear(); }

}  // namespace host

extern "C" {

// Milliseconds of the monotonic clock, modulo 2^32 as on Windows.
DWORD WINAPI timeGetTime(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(milliseconds + host::s_bias);
}

// The Linux clock already ticks finely; requests are only counted so that
// every end is matched by a begin.
MMRESULT WINAPI timeBeginPeriod(UINT uPeriod) {
    if (uPeriod < host::kShortestPeriod || uPeriod > host::kLongestPeriod) return TIMERR_NOCANDO;
    try {
        ++host::s_requests[uPeriod];
    } catch (const std::bad_alloc&) {
        return TIMERR_NOCANDO;
    }
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT uPeriod) {
    auto found = host::s_requests.find(uPeriod);
    if (found == host::s_requests.end()) return TIMERR_NOCANDO;
    if (--found->second == 0) host::s_requests.erase(found);
    return TIMERR_NOERROR;
}

}  // extern "C"

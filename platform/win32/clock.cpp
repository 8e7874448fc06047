// The clocks: winmm's millisecond clock and counted resolution requests,
// and kernel32's tick count, performance counter and Sleep.
#include "clock.h"

#include <mmsystem.h>

#include <cerrno>
#include <map>
#include <sched.h>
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

// The same milliseconds: both count from the system's start on Windows.
DWORD WINAPI GetTickCount(void) { return timeGetTime(); }

// 100 ns ticks of the monotonic clock, at a frequency fixed for the run as
// Windows' is.
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) return FALSE;
    lpFrequency->QuadPart = 10000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) return FALSE;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    lpPerformanceCount->QuadPart = LONGLONG(now.tv_sec) * 10000000 + LONGLONG(now.tv_nsec / 100);
    return TRUE;
}

// At least the time asked for; 0 gives up the rest of the time slice.
void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left{time_t(dwMilliseconds / 1000u), long(dwMilliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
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

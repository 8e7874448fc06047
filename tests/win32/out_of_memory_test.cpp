// The Win32 layer when memory runs out: each allocation of RegisterClassA,
// CreateWindowExA and timeBeginPeriod failed in turn gives what Windows
// gives for a failure (0, NULL, TIMERR_NOCANDO), never an exception, and
// the call made again afterwards succeeds.
#include "failing_allocations.h"
#include "host_fixture.h"

#include <mmsystem.h>

#include <functional>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Fails each allocation of `call` in turn until it runs with none failed;
// `failed(result)` must hold for every run where one failed. The number of
// runs where one failed.
template <class Result>
int FailEachAllocation(const std::function<Result()>& call, const std::function<bool(Result)>& failed,
                       const std::function<void(Result)>& undo) {
    int failures = 0;
    for (uint64_t n = 0;; ++n) {
        failing::FailAllocations(n);
        Result result{};
        try {
            result = call();
        } catch (...) {
            failing::StopFailing();
            ADD_FAILURE() << "allocation " << n << " threw";
            return failures;
        }
        if (!failing::StopFailing()) {
            EXPECT_FALSE(failed(result));
            undo(result);
            return failures;
        }
        EXPECT_TRUE(failed(result)) << "allocation " << n;
        ++failures;
    }
}

class Win32OutOfMemory : public HostTest {};

TEST_F(Win32OutOfMemory, RegisterClassGivesZero) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = "A class with a name longer than the short-string buffer";
    const int failures = FailEachAllocation<ATOM>(
        [&] { return RegisterClassA(&windowClass); }, [](ATOM atom) { return atom == 0; },
        [&](ATOM) { EXPECT_TRUE(UnregisterClassA(windowClass.lpszClassName, nullptr)); });
    EXPECT_GE(failures, 2);  // the class and its name
}

TEST_F(Win32OutOfMemory, CreateWindowGivesNull) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;  // one that allocates nothing itself
    windowClass.lpszClassName = "Plain";
    ASSERT_NE(0, RegisterClassA(&windowClass));
    const int failures = FailEachAllocation<HWND>(
        [&] {
            return CreateWindowExA(0, "Plain", "", WS_POPUP | WS_CAPTION, 0, 0, 64, 48, nullptr, nullptr,
                                   nullptr, nullptr);
        },
        [](HWND window) { return window == nullptr; },
        [](HWND window) { EXPECT_TRUE(DestroyWindow(window)); });
    EXPECT_GE(failures, 2);  // the window's record and its place in the table
}

TEST_F(Win32OutOfMemory, TimeBeginPeriodGivesNoCanDo) {
    const int failures = FailEachAllocation<MMRESULT>(
        [] { return timeBeginPeriod(1); }, [](MMRESULT result) { return result == TIMERR_NOCANDO; },
        [](MMRESULT) { EXPECT_EQ(TIMERR_NOERROR, timeEndPeriod(1)); });
    EXPECT_GE(failures, 1);
}

}  // namespace

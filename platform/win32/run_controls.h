// The host run controls: environment variables read once at start-up that
// let a program run without a display, be driven by a key script, be
// recorded and be timed. Each is off when unset or empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Frame numbers count presented frames from 0.
struct FrameRange {
    uint32_t first;
    uint32_t last;
};

struct KeyHold {
    int virtualKey;
    FrameRange frames;
};

// HOST_THREADS's largest value: the device's drawing threads, the
// program's own among them.
constexpr uint32_t kMaxThreads = 64;

// HOST_REFRESH's largest rate in Hz; kRefreshOfDisplay when it is unset.
constexpr uint32_t kMaxRefresh = 1000;
constexpr int32_t kRefreshOfDisplay = -1;

struct RunControls {
    bool headless = false;             // HOST_HEADLESS
    uint32_t frames = 0;               // HOST_FRAMES; 0 runs until closed
    std::vector<KeyHold> keys;         // HOST_KEYS, in script order
    std::string capturePath;           // HOST_CAPTURE; empty captures nothing
    std::vector<FrameRange> captured;  // HOST_CAPTURE_FRAMES; empty: the last frame
    bool stats = false;                // HOST_STATS
    uint32_t threads = 0;              // HOST_THREADS, 1 to kMaxThreads; 0: the device's default
    // HOST_REFRESH: the rate in Hz that paced presentation keeps, 1 to
    // kMaxRefresh; 0 paces nothing; kRefreshOfDisplay: the display's rate
    // in a window, and no pacing headless.
    int32_t refresh = kRefreshOfDisplay;
};

// "up:0-9,right:10-72,x:5". False with the reason in error.
bool ParseKeyScript(const std::string& text, std::vector<KeyHold>* keys, std::string* error);
// "0,9,100-110". False with the reason in error.
bool ParseFrameList(const std::string& text, std::vector<FrameRange>* frames, std::string* error);
bool FrameListHas(const std::vector<FrameRange>& frames, uint32_t frame);

// All controls from an environment lookup (null for unset). False with one
// line naming the variable and what it takes.
bool ParseRunControls(const std::function<const char*(const char*)>& lookup,
                      RunControls* controls, std::string* error);

// The line that names the HOST_ variables of `environment` (NAME=value
// entries, null-terminated) that are no run control, a mistyped one as a
// rule; empty when there are none.
std::string UnknownRunControls(const char* const* environment);

// The controls of this process, read from the environment on first use. A
// value that does not parse ends the process with exit code 2; HOST_
// variables the host does not know are named once, on standard error.
const RunControls& Controls();

// Replaces the controls, for tests.
void UseRunControls(const RunControls& controls);

}  // namespace host

#include "run_controls.h"

#include "host_log.h"
#include "keyboard.h"
#include "present.h"
#include "startup.h"
#include "stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern char** environ;

namespace host {
namespace {

const char kKeyScriptTakes[] =
    "takes key:frame or key:first-last items joined by commas, such as up:0-9,x:5, "
    "with keys a-z, 0-9, left, right, up, down, f1-f12, escape, space, return, shift, "
    "control, alt";
const char kFrameListTakes[] =
    "takes frame numbers or first-last ranges joined by commas, such as 0,9,100-110";

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool ParseNumber(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

bool ParseRange(const std::string& text, FrameRange* range, std::string* error) {
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    if (!ParseNumber(first, &range->first) || !ParseNumber(last, &range->last)) {
        *error = "\"" + text + "\" is not a frame number or range";
        return false;
    }
    if (range->last < range->first) {
        *error = "the range \"" + text + "\" ends before it starts";
        return false;
    }
    return true;
}

bool ParseSwitch(const char* name, const char* value, bool* on, std::string* error) {
    const std::string text = value;
    if (text == "1" || text == "0") {
        *on = text == "1";
        return true;
    }
    *error = std::string(name) + "=\"" + text + "\": takes 1 (on) or 0 (off)";
    return false;
}

bool CheckCapturePath(const std::string& path, std::string* error) {
    size_t numbers = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') continue;
        if (i + 1 < path.size() && path[i + 1] == 'd') {
            ++numbers;
            ++i;
            continue;
        }
        *error = "only %d, for the frame number, may follow a %";
        return false;
    }
    if (numbers > 1) {
        *error = "%d may appear once";
        return false;
    }
    return true;
}

const char* Set(const std::function<const char*(const char*)>& lookup, const char* name) {
    const char* value = lookup(name);
    return value && *value ? value : nullptr;
}

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<KeyHold>* keys, std::string* error) {
    std::vector<KeyHold> parsed;
    for (const std::string& item : Split(text, ',')) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) {
            *error = "\"" + item + "\" has no key:frames form";
            return false;
        }
        const std::string name = item.substr(0, colon);
        const KeyInfo* key = FindKeyByName(name);
        if (!key) {
            *error = "\"" + name + "\" is not a key name";
            return false;
        }
        KeyHold hold = {key->virtualKey, {0, 0}};
        if (!ParseRange(item.substr(colon + 1), &hold.frames, error)) return false;
        parsed.push_back(hold);
    }
    *keys = std::move(parsed);
    return true;
}

bool ParseFrameList(const std::string& text, std::vector<FrameRange>* frames, std::string* error) {
    std::vector<FrameRange> parsed;
    for (const std::string& item : Split(text, ',')) {
        FrameRange range;
        if (!ParseRange(item, &range, error)) return false;
        parsed.push_back(range);
    }
    *frames = std::move(parsed);
    return true;
}

bool FrameListHas(const std::vector<FrameRange>& frames, uint32_t frame) {
    for (const FrameRange& range : frames) {
        if (frame >= range.first && frame <= range.last) return true;
    }
    return false;
}

namespace {

bool ParseEach(const std::function<const char*(const char*)>& lookup, RunControls* controls,
               std::string* error) {
    RunControls parsed;
    std::string reason;
    if (const char* value = Set(lookup, "HOST_HEADLESS")) {
        if (!ParseSwitch("HOST_HEADLESS", value, &parsed.headless, error)) return false;
    }
    if (const char* value = Set(lookup, "HOST_STATS")) {
        if (!ParseSwitch("HOST_STATS", value, &parsed.stats, error)) return false;
    }
    if (const char* value = Set(lookup, "HOST_FRAMES")) {
        if (!ParseNumber(value, &parsed.frames) || parsed.frames == 0) {
            *error = std::string("HOST_FRAMES=\"") + value +
                     "\": takes the number of frames to present before closing, 1 or more";
            return false;
        }
    }
    if (const char* value = Set(lookup, "HOST_THREADS")) {
        if (!ParseNumber(value, &parsed.threads) || parsed.threads == 0 ||
            parsed.threads > kMaxThreads) {
            *error = std::string("HOST_THREADS=\"") + value +
                     "\": takes the number of drawing threads, 1 (none besides the program's) "
                     "to " + std::to_string(kMaxThreads);
            return false;
        }
    }
    if (const char* value = Set(lookup, "HOST_REFRESH")) {
        uint32_t rate = 0;
        if (!ParseNumber(value, &rate) || rate > kMaxRefresh) {
            *error = std::string("HOST_REFRESH=\"") + value +
                     "\": takes the display's refresh rate in Hz that presentation keeps, 1 "
                     "to " + std::to_string(kMaxRefresh) + ", or 0 for no pacing";
            return false;
        }
        parsed.refresh = int32_t(rate);
    }
    if (const char* value = Set(lookup, "HOST_KEYS")) {
        if (!ParseKeyScript(value, &parsed.keys, &reason)) {
            *error = std::string("HOST_KEYS=\"") + value + "\": " + reason + "; it " +
                     kKeyScriptTakes;
            return false;
        }
    }
    if (const char* value = Set(lookup, "HOST_CAPTURE")) {
        if (!CheckCapturePath(value, &reason)) {
            *error = std::string("HOST_CAPTURE=\"") + value + "\": " + reason +
                     "; it takes a PNG file path, with %d for the frame number";
            return false;
        }
        parsed.capturePath = value;
    }
    if (const char* value = Set(lookup, "HOST_CAPTURE_FRAMES")) {
        if (parsed.capturePath.empty()) {
            *error = std::string("HOST_CAPTURE_FRAMES=\"") + value +
                     "\": picks frames for HOST_CAPTURE, which is not set";
            return false;
        }
        if (!ParseFrameList(value, &parsed.captured, &reason)) {
            *error = std::string("HOST_CAPTURE_FRAMES=\"") + value + "\": " + reason + "; it " +
                     kFrameListTakes;
            return false;
        }
    }
    *controls = std::move(parsed);
    return true;
}

}  // namespace

std::string UnknownRunControls(const char* const* environment) {
    static const char* const kKnown[] = {"HOST_HEADLESS", "HOST_STATS",   "HOST_FRAMES",
                                         "HOST_THREADS",  "HOST_REFRESH", "HOST_KEYS",
                                         "HOST_CAPTURE",  "HOST_CAPTURE_FRAMES"};
    std::string unknown;
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        // Only a HOST_ name that is none of the controls is copied.
        const char* text = *entry;
        if (std::strncmp(text, "HOST_", 5) != 0) continue;
        const size_t length = std::strcspn(text, "=");
        const bool known = std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* name) {
            return std::strlen(name) == length && std::strncmp(name, text, length) == 0;
        });
        if (known) continue;
        unknown += (unknown.empty() ? "" : ", ") + Shortened(OneLine(std::string(text, length)), 64);
    }
    if (unknown.empty()) return unknown;
    std::string line = unknown + (unknown.find(',') == std::string::npos ? " is" : " are") +
                       " not a run control of the host, and ignored; it knows";
    for (const char* known : kKnown) line += std::string(" ") + known;
    return line;
}

bool ParseRunControls(const std::function<const char*(const char*)>& lookup,
                      RunControls* controls, std::string* error) {
    if (ParseEach(lookup, controls, error)) return true;
    *error = OneLine(*error);
    return false;
}

namespace {

RunControls s_controls;
bool s_controlsRead = false;

}  // namespace

const RunControls& Controls() {
    if (s_controlsRead) return s_controls;
    std::string error;
    if (!ParseRunControls([](const char* name) { return std::getenv(name); }, &s_controls,
                          &error)) {
        HostLine(error);
        std::exit(2);
    }
    s_controlsRead = true;
    try {  // said when there is memory to say it
        const std::string unknown = UnknownRunControls(environ);
        if (!unknown.empty()) HostLine(unknown);
    } catch (const std::bad_alloc&) {
    }
    RunStarted();
    return s_controls;
}

void UseRunControls(const RunControls& controls) {
    s_controls = controls;
    s_controlsRead = true;
}

void ReadRunControls() { Controls(); }

void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

uint32_t DrawingThreads() { return Controls().threads; }

// Both are said when memory or threads run short: formatted without
// allocating.
void DrawingThreadsShort(int started, int requested) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    char line[128];
    std::snprintf(line, sizeof line,
                  "could start only %d of %d drawing threads; drawing on those, with the same picture",
                  started, requested);
    HostLine(line);
}

void DrawingOutOfMemory(const char* call) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    char line[160];
    std::snprintf(line, sizeof line,
                  "out of memory: %.40s failed (said once); what it would have drawn is left out", call);
    HostLine(line);
}

}  // namespace host

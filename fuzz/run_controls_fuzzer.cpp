// The host's parsers of its run controls: key scripts, frame lists, capture
// paths and the whole set read through an environment lookup. A refusal is
// one line that names its variable; an accepted value holds what it says.
#include "capture.h"
#include "run_controls.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

const char* const kNames[] = {"HOST_HEADLESS", "HOST_FRAMES",         "HOST_KEYS",
                              "HOST_CAPTURE",  "HOST_CAPTURE_FRAMES", "HOST_STATS"};

void CheckRanges(const std::vector<host::FrameRange>& ranges) {
    for (const host::FrameRange& range : ranges)
        if (range.last < range.first) __builtin_trap();
}

void CheckRefusal(const std::string& error) {
    if (error.empty()) __builtin_trap();
    for (char c : error)
        if (c == '\n' || c == '\r') __builtin_trap();  // one line, whatever the value held
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string error;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        std::vector<host::KeyHold> keys;
        if (host::ParseKeyScript(in.ConsumeRemainingBytesAsString(), &keys, &error)) {
            std::vector<host::FrameRange> ranges;
            for (const host::KeyHold& hold : keys) ranges.push_back(hold.frames);
            CheckRanges(ranges);
        } else if (error.empty()) {
            __builtin_trap();
        }
        break;
    }
    case 1: {
        const uint32_t probe = in.ConsumeIntegral<uint32_t>();
        std::vector<host::FrameRange> frames;
        if (host::ParseFrameList(in.ConsumeRemainingBytesAsString(), &frames, &error)) {
            CheckRanges(frames);
            bool inside = false;
            for (const host::FrameRange& range : frames)
                inside = inside || (probe >= range.first && probe <= range.last);
            if (inside != host::FrameListHas(frames, probe)) __builtin_trap();
            for (const host::FrameRange& range : frames)
                if (!host::FrameListHas(frames, range.first) || !host::FrameListHas(frames, range.last))
                    __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();
        }
        break;
    }
    case 2: {
        const uint32_t frame = in.ConsumeIntegral<uint32_t>();
        const std::string pattern = in.ConsumeRemainingBytesAsString();
        const std::string path = host::CapturePath(pattern, frame);
        if (pattern.find("%d") == std::string::npos && path != pattern) __builtin_trap();
        break;
    }
    default: {
        // Values as an environment holds them: without NUL bytes.
        std::map<std::string, std::string> env;
        for (const char* name : kNames) {
            if (!in.ConsumeBool()) continue;
            std::string value = in.ConsumeRandomLengthString(64);
            value = value.substr(0, value.find('\0'));
            env[name] = value;
        }
        host::RunControls controls;
        const bool parsed = host::ParseRunControls(
            [&env](const char* name) -> const char* {
                const auto found = env.find(name);
                return found == env.end() ? nullptr : found->second.c_str();
            },
            &controls, &error);
        if (!parsed) {
            CheckRefusal(error);
            if (error.compare(0, 5, "HOST_") != 0) __builtin_trap();
            break;
        }
        CheckRanges(controls.captured);
        if (!controls.captured.empty() && controls.capturePath.empty()) __builtin_trap();
        break;
    }
    }
    return 0;
}

// The demo when its surroundings fail: no display where one is named, a
// capture that cannot be written.
#include "run_program.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

const std::string kDemo = OXU_DEMO_PATH;

const std::string kBanner =
    "OXU Started\\.\\.\\n"
    "OXU version: 1\\.0"
    "Date: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\\n"
    "Application: No title"
    "OS: Windows \\d+\\.\\d+\\.\\d+"
    "Memory: \\d+K total, \\d+K free\\n";
const std::string kRun = "Init done\\.\\n";
const std::string kClosing = "\\nFinishing\\.\\.The End\\.";

TEST(DemoFaults, ADisplayThatDoesNotAnswerEndsCleanlyAfterTheBanner) {
    // Headless is not asked for, so the named display is tried.
    const ProgramResult run =
        RunProgram(kDemo, {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}, {"HOST_FRAMES", "3"}});
    EXPECT_EQ(run.exitCode, 0);
    // The window cannot be made, so Init fails silently after its banner.
    EXPECT_TRUE(std::regex_match(
        run.standardError,
        std::regex(kBanner + "host: cannot open the display DISPLAY=\":97\": [^\\n]+\\n")))
        << run.standardError;
}

TEST(DemoFaults, AnUnwritableCaptureIsSaidOnceAndTheRunGoesOn) {
    const std::string path = "/nonexistent-directory/frame%d.png";
    struct Case {
        const char* frames;  // HOST_CAPTURE_FRAMES; empty: the last frame
    };
    for (const Case& c : {Case{""}, Case{"0-4"}}) {
        std::map<std::string, std::string> env = {
            {"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "5"}, {"HOST_CAPTURE", path}};
        if (*c.frames) env["HOST_CAPTURE_FRAMES"] = c.frames;
        const ProgramResult run = RunProgram(kDemo, env);
        EXPECT_EQ(run.exitCode, 0) << c.frames;
        const std::string line = "host: cannot write the capture \"/nonexistent-directory/frame\\d\\.png\" "
                                 "\\(HOST_CAPTURE\\): [^\\n]+\\n";
        // Captured as presented, the line comes among the frames; the last
        // frame is written after the closing lines. The run's end counts them.
        const std::string count = std::string("host: ") + (*c.frames ? "5 of 5" : "1 of 1") +
                                  " captures could not be written \\(HOST_CAPTURE\\)\\n";
        const std::string expected = *c.frames ? kBanner + kRun + line + kClosing + "\\n" + count
                                               : kBanner + kRun + kClosing + "\\n" + line + count;
        EXPECT_TRUE(std::regex_match(run.standardError, std::regex(expected)))
            << c.frames << ":\n" << run.standardError;
    }
}

}  // namespace

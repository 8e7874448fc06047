// The 32-bit Windows executable under Wine, in a real window: its debugger
// output, its picture against the native headless one, and Alt+F4. Not part
// of the default test run: ./test --windows runs it.
#include "image.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include "x_session.h"

#include <X11/keysym.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

const std::string kDemo = OXU_DEMO_PATH;
const std::string kOut = OXU_E2E_OUT;

XSession g_x;
bool g_ready = false;

// Wine writes each OutputDebugStringA as: <thread>:warn:debugstr:OutputDebugStringA "text"
std::string DebuggerOutput(const std::string& log) {
    std::string text;
    const std::regex line("warn:debugstr:OutputDebugStringA \"(.*)\"");
    std::smatch m;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::string quoted = (*it)[1];
        for (size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size()) {
                const char e = quoted[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += quoted[i];
            }
        }
    }
    return text;
}

TEST(WindowsExecutable, RunsUnderWineLikeTheNativeProgram) {
    const char* exe = std::getenv("OXU_WINDOWS_EXE");
    ASSERT_NE(exe, nullptr) << "OXU_WINDOWS_EXE names the executable";
    ASSERT_TRUE(g_ready) << "no X server with a window manager";
    std::filesystem::create_directories(kOut);
    const std::string prefix = kOut + "/wine-prefix";
    const std::map<std::string, std::string> wine = {
        {"DISPLAY", g_x.name}, {"WINEPREFIX", prefix}, {"WINEDEBUG", "-all,warn+debugstr"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
    RunProgram("/usr/bin/wineboot", wine, 300);

    const std::string still = kOut + "/wine-native.png";
    RunProgram(kDemo, {{"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "1"}, {"HOST_CAPTURE", still}});
    Image native;
    ASSERT_TRUE(ReadPng(still, &native));

    StartedProgram program = StartProgram("/usr/bin/wine", wine, Inherit::AllButHostControls, {exe});
    Display* d = g_x.display;
    const Window window = WaitForWindow(d, "No title", 60000);
    ASSERT_NE(window, 0u) << "no window titled \"No title\" appeared";
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    Pause(2000);  // the first frames are presented

    // The client area against the native headless picture of the same frame.
    const Image grabbed = Grab(d, window, 800, 600);
    WritePng(kOut + "/wine-window.png", grabbed);
    const Comparison c = Compare(grabbed, native, 2);
    EXPECT_TRUE(c.sameSize && c.differing == 0) << c.Describe();

    PressAltF4(d);
    const ProgramResult end = FinishProgram(program, 30);
    EXPECT_EQ(end.exitCode, 0);
    const std::string lines = DebuggerOutput(end.standardError);
    const std::regex engineLines(
        "OXU Started\\.\\.\\nOXU version: 1\\.0"
        "Date: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\\n"
        "Application: No titleOS: Windows \\d+\\.\\d+\\.\\d+"
        "Memory: \\d+K total, \\d+K free\\nInit done\\.\\n\\nFinishing\\.\\.The End\\.");
    EXPECT_TRUE(std::regex_match(lines, engineLines)) << "debugger output:\n" << lines;
}

}  // namespace

int main(int argc, char** argv) { return RunTestsInSession(argc, argv, &g_x, &g_ready); }

// The demo in a real window, as a person uses it: an X server with a window
// manager, keys pressed, the window looked at and grabbed.
#include "run_program.h"

#include <gtest/gtest.h>

#include "x_session.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <filesystem>

namespace {

const std::string kDemo = OXU_DEMO_PATH;
const std::string kOut = OXU_E2E_OUT;
const uint32_t kBackground = 0x323232;
const char* const kClosingLines = "\nFinishing..The End.";

XSession g_x;
bool g_ready = false;

// The window's picture once it has stopped changing: two grabs 50 ms apart
// that agree, within 5 s. A program on a busy machine may take a while to
// act on a key.
Image GrabSteady(Display* d, Window w) {
    Image last = Grab(d, w, 800, 600);
    for (int waited = 0; waited < 5000; waited += 50) {
        Pause(50);
        Image next = Grab(d, w, 800, 600);
        if (next.pixels == last.pixels) return next;
        last = std::move(next);
    }
    return last;
}

// How the window's picture compares with `expected`, waiting up to 5 s for
// them to agree: the first frames may come late on a busy machine.
Comparison WaitForPicture(Display* d, Window w, const Image& expected) {
    Comparison result = Compare(Grab(d, w, 800, 600), expected, 0);
    for (int waited = 0; waited < 5000 && !(result.sameSize && result.differing == 0); waited += 50) {
        Pause(50);
        result = Compare(Grab(d, w, 800, 600), expected, 0);
    }
    return result;
}

// A running demo in its window.
class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_ready) << "no X server with a window manager";
        d = g_x.display;
        demo = StartProgram(kDemo, {{"DISPLAY", g_x.name}});
        window = WaitForWindow(d, "No title", 5000);
        ASSERT_NE(window, 0u) << "no window titled \"No title\" appeared and was managed";
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
        XSync(d, False);
        Pause(500);  // the first frames are presented
    }
    void TearDown() override {
        if (demo.pid > 0) {
            kill(demo.pid, SIGKILL);
            FinishProgram(demo, 5);
        }
    }
    ProgramResult WaitForEnd() { return FinishProgram(demo, 20); }

    Display* d = nullptr;
    Window window = 0;
    StartedProgram demo;
};

TEST_F(DemoWindow, ItIsCentredWith800By600ClientAreaAndCannotBeResized) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, window, &a));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // Centred as the program placed it, give or take the frame the manager adds.
    EXPECT_NEAR(x + 400, 640, 24) << "client at " << x << ", " << y;
    EXPECT_NEAR(y + 300, 512, 24) << "client at " << x << ", " << y;

    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, window, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 800);
    EXPECT_EQ(hints.max_width, 800);
    EXPECT_EQ(hints.min_height, 600);
    EXPECT_EQ(hints.max_height, 600);
}

TEST_F(DemoWindow, TheWindowShowsTheHeadlessPictureAndKeysMoveTheCamera) {
    std::filesystem::create_directories(kOut);
    const std::string still = kOut + "/window-still.png";
    RunProgram(kDemo, {{"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "1"}, {"HOST_CAPTURE", still}});
    Image headless;
    ASSERT_TRUE(ReadPng(still, &headless));
    const Comparison same = WaitForPicture(d, window, headless);
    EXPECT_TRUE(same.sameSize && same.differing == 0) << same.Describe();

    // Holding X strafes right: the near square's left edge, at column 400 at
    // rest, moves left by 357.5 pixels per world unit at its depth of 6. The
    // key is held until a frame has moved (a busy machine's frames come
    // slowly, and a press and release taken in one frame move nothing).
    Key(d, XK_x, true);
    Pause(40);
    for (int waited = 0; waited < 5000 && Compare(Grab(d, window, 800, 600), headless, 0).differing == 0;
         waited += 10) {
        Pause(10);
    }
    Key(d, XK_x, false);
    Pause(300);
    const Image moved = GrabSteady(d, window);
    int edge = 0;
    while (edge < 800 && moved.At(edge, 150) == kBackground) ++edge;
    ASSERT_LT(edge, 400) << "the camera did not move";
    const double xScale = 1.0 / std::tan(80.0 * 0.017453292 / 2.0) / (800.0 / 600.0);
    const int steps = int(std::lround((400 - edge) * 6.0 / (400 * xScale) / 0.1));

    // The same picture comes from the same number of steps, headless.
    const std::string pattern = kOut + "/window-moved-%d.png";
    const int first = std::max(0, steps - 4), last = steps + 3;
    RunProgram(kDemo, {{"HOST_HEADLESS", "1"},
                       {"HOST_FRAMES", std::to_string(last + 1)},
                       {"HOST_KEYS", "x:0-" + std::to_string(last)},
                       {"HOST_CAPTURE", pattern},
                       {"HOST_CAPTURE_FRAMES", std::to_string(first) + "-" + std::to_string(last)}});
    bool found = false;
    for (int frame = first; frame <= last && !found; ++frame) {
        Image expected;
        ASSERT_TRUE(ReadPng(kOut + "/window-moved-" + std::to_string(frame) + ".png", &expected));
        found = Compare(moved, expected, 0).differing == 0;
    }
    EXPECT_TRUE(found) << "no headless frame of " << first + 1 << " to " << last + 1
                       << " X steps matches the window";
}

// The close a pager or taskbar asks of the window manager (_NET_CLOSE_WINDOW),
// which the manager turns into the window's WM_DELETE_WINDOW protocol.
TEST_F(DemoWindow, TheWindowManagersCloseEndsTheProgram) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(d);
    const ProgramResult end = WaitForEnd();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_NE(end.standardError.find(kClosingLines), std::string::npos) << end.standardError;
}

TEST_F(DemoWindow, AltF4EndsTheProgram) {
    PressAltF4(d);
    const ProgramResult end = WaitForEnd();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_NE(end.standardError.find(kClosingLines), std::string::npos) << end.standardError;
}

// 120 presented frames in a window: about 2 s at the display's refresh
// (60 Hz, as Xvfb reports none), and far less with HOST_REFRESH=0. The
// time is the frames' own, from the statistics line: the start-up is not
// in it.
// A message box in a window waits for its answer: Escape gives Cancel,
// Return the default button (No).
TEST(MessageBoxWindow, TheUserAnswersIt) {
    ASSERT_TRUE(g_ready) << "no X server with a window manager";
    Display* d = g_x.display;
    struct Case {
        KeySym key;
        const char* answer;
    };
    for (const Case& c : {Case{XK_Escape, "answer 2\n"}, Case{XK_Return, "answer 7\n"}}) {
        StartedProgram program = StartProgram(OXU_MESSAGE_BOX_PROGRAM, {{"DISPLAY", g_x.name}});
        const Window box = WaitForWindow(d, "OXU question", 10000);
        EXPECT_NE(box, 0u) << "no window titled \"OXU question\" appeared and was managed";
        if (box != 0) {
            XSetInputFocus(d, box, RevertToParent, CurrentTime);
            XSync(d, False);
            Pause(300);
            Key(d, c.key, true);
            Key(d, c.key, false);
        }
        const ProgramResult run = FinishProgram(program, 20);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_NE(run.standardError.find("host: message box \"OXU question\": Save the changes?\n"), std::string::npos)
            << run.standardError;
        EXPECT_NE(run.standardError.find(c.answer), std::string::npos) << run.standardError;
    }
}

TEST(DemoPacing, FramesKeepTheDisplaysRefreshUnlessItIsTurnedOff) {
    ASSERT_TRUE(g_ready) << "no X server with a window manager";
    for (const char* refresh : {"", "0"}) {
        SCOPED_TRACE(std::string("HOST_REFRESH=") + refresh);
        std::map<std::string, std::string> env = {
            {"DISPLAY", g_x.name}, {"HOST_FRAMES", "120"}, {"HOST_STATS", "1"}};
        if (*refresh) env["HOST_REFRESH"] = refresh;
        StartedProgram demo = StartProgram(kDemo, env);
        const ProgramResult run = FinishProgram(demo, 30);
        EXPECT_EQ(run.exitCode, 0);
        const size_t at = run.standardError.find("host: 120 frames in ");
        ASSERT_NE(at, std::string::npos) << run.standardError;
        double wall = 0, rate = 0;
        ASSERT_EQ(std::sscanf(run.standardError.c_str() + at, "host: 120 frames in %lf s, %lf a second",
                              &wall, &rate),
                  2)
            << run.standardError;
        ASSERT_GT(rate, 0.0);
        const double seconds = 120 / rate;
        // Paced at 60 Hz, 120 frames take 119 refresh periods at the least;
        // unpaced, a loaded machine may slow them, but not to that.
        const double paced = 119.0 / 60.0;
        if (*refresh) {
            EXPECT_LT(seconds, paced - 0.1);
        } else {
            EXPECT_GE(seconds, paced - 0.02);
            EXPECT_LT(seconds, 2 * paced);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return RunTestsInSession(argc, argv, &g_x, &g_ready); }

// The demo in a real window, as a person uses it: an X server (Xvfb) with a
// small window manager (evilwm), keys pressed through the XTEST extension,
// the window looked at and grabbed through Xlib.
#include "image.h"
#include "run_program.h"

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool, Status) would clash.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

const std::string kDemo = OXU_DEMO_PATH;
const std::string kOut = OXU_E2E_OUT;
const uint32_t kBackground = 0x323232;
const char* const kClosingLines = "\nFinishing..The End.";

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The server's and the manager's own chatter stays out of the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    return spawned == 0 ? pid : -1;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// One X server with a window manager for the whole suite.
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        // The server picks a free display number and writes it to the pipe.
        int ends[2];
        if (pipe(ends) != 0) return;
        server = Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0",
                        "1280x1024x24", "-nolisten", "tcp"});
        close(ends[1]);
        std::string number;
        pollfd ready = {ends[0], POLLIN, 0};
        char ch;
        while (poll(&ready, 1, 10000) > 0 && read(ends[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(ends[0]);
        if (number.empty()) return;
        name = ":" + number;
        // A request on a window that is not ready yet is not fatal here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(name.c_str());
        if (!display) return;
        manager = Spawn({"evilwm", "-fn", "fixed"}, {"DISPLAY=" + name});
        Pause(300);
        if (waitpid(manager, nullptr, WNOHANG) != 0) manager = -1;
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        Stop(manager);
        Stop(server);
    }
    std::string name;
    Display* display = nullptr;
    pid_t server = -1, manager = -1;
};

XServer* g_x = nullptr;

Window FindNamed(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::string(name) == title;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = FindNamed(d, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

Image Grab(Display* d, Window w, int width, int height) {
    Image image;
    XImage* x = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < width; ++c) image.pixels.push_back(XGetPixel(x, c, y) & 0xFFFFFF);
    XDestroyImage(x);
    return image;
}

void Key(Display* d, KeySym key, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), down ? True : False, CurrentTime);
    XFlush(d);
}

// A running demo in its window.
class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_x->display, nullptr) << "no X server on " << g_x->name;
        ASSERT_GT(g_x->manager, 0) << "the window manager did not start";
        d = g_x->display;
        demo = StartProgram(kDemo, {{"DISPLAY", g_x->name}});
        for (int i = 0; i < 200 && !window; ++i) {
            Pause(25);
            window = FindNamed(d, DefaultRootWindow(d), "No title");
        }
        ASSERT_NE(window, 0u) << "no window titled \"No title\" appeared";
        // The window manager takes the window into a frame of its own.
        bool managed = false;
        for (int i = 0; i < 200 && !managed; ++i) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(d, window, &root, &parent, &children, &count))
                managed = parent != root;
            if (children) XFree(children);
            if (!managed) Pause(25);
        }
        ASSERT_TRUE(managed) << "the window manager did not take the window";
        XWindowAttributes attributes = {};
        for (int i = 0; i < 200; ++i) {
            if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
                break;
            Pause(25);
        }
        ASSERT_EQ(attributes.map_state, IsViewable);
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
    const Comparison same = Compare(Grab(d, window, 800, 600), headless, 0);
    EXPECT_TRUE(same.sameSize && same.differing == 0) << same.Describe();

    // Holding X strafes right: the near square's left edge, at column 400 at
    // rest, moves left by 357.5 pixels per world unit at its depth of 6.
    Key(d, XK_x, true);
    Pause(40);
    Key(d, XK_x, false);
    Pause(300);
    const Image moved = Grab(d, window, 800, 600);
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
    Key(d, XK_Alt_L, true);
    Key(d, XK_F4, true);
    Key(d, XK_F4, false);
    Key(d, XK_Alt_L, false);
    const ProgramResult end = WaitForEnd();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_NE(end.standardError.find(kClosingLines), std::string::npos) << end.standardError;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_x = new XServer;
    ::testing::AddGlobalTestEnvironment(g_x);
    return RUN_ALL_TESTS();
}

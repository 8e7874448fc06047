#include <gtest/gtest.h>

// After the test framework, whose names Xlib's macros would clash with.
#include "x_session.h"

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
#include <thread>

extern char** environ;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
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

bool XSession::Start() {
    // The server picks a free display number and writes it to the pipe.
    int ends[2];
    if (pipe(ends) != 0) return false;
    server = Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp"});
    close(ends[1]);
    std::string number;
    pollfd ready = {ends[0], POLLIN, 0};
    char ch;
    while (poll(&ready, 1, 10000) > 0 && read(ends[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(ends[0]);
    if (number.empty()) return false;
    name = ":" + number;
    // A request on a window that is not ready yet is not fatal here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display = XOpenDisplay(name.c_str());
    if (!display) return false;
    manager = Spawn({"evilwm", "-fn", "fixed"}, {"DISPLAY=" + name});
    Pause(300);
    if (waitpid(manager, nullptr, WNOHANG) != 0) manager = -1;
    return manager > 0;
}

void XSession::End() {
    if (display) XCloseDisplay(display);
    display = nullptr;
    Stop(manager);
    Stop(server);
}

Window FindNamed(Display* d, Window w, const char* title) {
    // WM_NAME as its bytes, whatever its encoding (SDL's message boxes set
    // it as UTF8_STRING, which XFetchName does not return).
    XTextProperty name = {};
    if (XGetWMName(d, w, &name) && name.value) {
        const bool match = name.format == 8 &&
                           std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title;
        XFree(name.value);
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

Window WaitForWindow(Display* d, const char* title, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 25, Pause(25)) {
        const Window window = FindNamed(d, DefaultRootWindow(d), title);
        if (!window) continue;
        // The window manager takes the window into a frame of its own.
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        const bool managed =
            XQueryTree(d, window, &root, &parent, &children, &count) && parent != root;
        if (children) XFree(children);
        XWindowAttributes attributes = {};
        if (managed && XGetWindowAttributes(d, window, &attributes) &&
            attributes.map_state == IsViewable)
            return window;
    }
    return 0;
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

void PressAltF4(Display* d) {
    Key(d, XK_Alt_L, true);
    Key(d, XK_F4, true);
    Key(d, XK_F4, false);
    Key(d, XK_Alt_L, false);
}

int RunTestsInSession(int argc, char** argv, XSession* session, bool* ready) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests)) *ready = session->Start();
    const int result = RUN_ALL_TESTS();
    session->End();
    return result;
}

// An X server (Xvfb) with a small window manager (evilwm) for tests of
// programs in real windows, and what such tests do with windows: find them
// by title, grab their pictures, press keys through the XTEST extension.
#pragma once

#include "image.h"

#include <string>
#include <vector>

// After the test framework: Xlib's macros (None, Bool, Status) would clash.
#include <X11/Xlib.h>
#include <sys/types.h>

void Pause(int ms);

// Starts a program with this process's environment and the extra variables,
// its output thrown away.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {});
void Stop(pid_t pid);

struct XSession {
    // False when the server or the manager did not start.
    bool Start();
    void End();
    std::string name;  // the display, e.g. ":3"
    Display* display = nullptr;
    pid_t server = -1, manager = -1;
};

// The first window of that title under w, or 0.
Window FindNamed(Display* d, Window w, const char* title);
// Waits until the window of that title is managed and viewable; 0 if not.
Window WaitForWindow(Display* d, const char* title, int timeoutMs);
// The window's top-left width by height pixels as 0x00RRGGBB.
Image Grab(Display* d, Window w, int width, int height);
void Key(Display* d, KeySym key, bool down);
void PressAltF4(Display* d);

// main() of a test program that needs the session: starts it (unless the
// tests are only listed), sets *ready, runs the tests, ends it.
int RunTestsInSession(int argc, char** argv, XSession* session, bool* ready);

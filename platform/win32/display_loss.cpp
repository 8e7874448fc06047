#include "display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <csetjmp>
#include <dlfcn.h>

namespace host {
namespace {

bool s_watching = false;
bool s_lost = false;

// Returning, instead of exiting, leaves the connection marked dead: later
// requests on it do nothing.
void StayAfterIoError(Display*, void*) { s_lost = true; }

// Inside CallWatchingTheDisplay: where a loss leaves the call.
bool s_escapable = false;
sigjmp_buf s_escape;

// Xlib's own handler prints a line of its own; the host says it instead.
// An I/O error handler need not return (Xlib asks that it does not): inside
// a watched call it leaves the call, with nothing but C frames between.
int NoteIoError(Display*) {
    s_lost = true;
    if (s_escapable) {
        s_escapable = false;
        siglongjmp(s_escape, 1);
    }
    return 0;
}

void Watch(Display* display) { XSetIOErrorExitHandler(display, StayAfterIoError, nullptr); }

}  // namespace

void WatchDisplays() {
    s_watching = true;
    XSetIOErrorHandler(NoteIoError);
}

void WatchDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (Display* display = info.info.x11.display) {
        XSetIOErrorHandler(NoteIoError);
        Watch(display);
    }
}

bool DisplayLost() { return s_lost; }

bool CallWatchingTheDisplay(void (*call)(void* data), void* data) {
    if (s_lost) return false;
    if (sigsetjmp(s_escape, 0) != 0) return false;
    s_escapable = true;
    call(data);
    s_escapable = false;
    return !s_lost;
}

}  // namespace host

// Every connection SDL opens is watched from its first moment: a display
// lost while SDL starts or makes the window must not end the process from
// inside SDL (Xlib takes a connection's exit handler before it calls the
// I/O error handler, so one set there comes too late). This stands in
// front of Xlib's own for the libraries linked to it; where SDL loads Xlib
// by itself, WatchDisplay covers the run from the window on.
extern "C" Display* XOpenDisplay(const char* name) {
    using Open = Display* (*)(const char*);
    static const Open open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    Display* display = open ? open(name) : nullptr;
    if (display && host::s_watching) host::Watch(display);
    return display;
}

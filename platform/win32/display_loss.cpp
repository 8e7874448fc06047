#include "display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace host {
namespace {

bool s_lost = false;
Display* s_watched = nullptr;

// Xlib's own handler prints a line of its own; the host says it instead.
int NoteIoError(Display*) {
    s_lost = true;
    return 0;
}

// Returning, instead of exiting, leaves the connection marked dead: later
// requests on it do nothing.
void StayAfterIoError(Display*, void*) { s_lost = true; }

}  // namespace

void WatchDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (!display || display == s_watched) return;
    s_watched = display;
    XSetIOErrorHandler(NoteIoError);
    XSetIOErrorExitHandler(display, StayAfterIoError, nullptr);
}

bool DisplayLost() { return s_lost; }

}  // namespace host

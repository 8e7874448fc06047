// The display connection lost while the program runs. Xlib would end the
// process from inside whichever call noticed it; instead the loss is noted,
// the calls that would reach the display are skipped, and the windows are
// closed through the queue, so the program ends its own way.
#pragma once

struct SDL_Window;

namespace host {

// Watches every X11 display connection from now on: called before the
// first call that may open one.
void WatchDisplays();

// Watches the display connection of a window just made (X11 only).
void WatchDisplay(SDL_Window* window);

// True once the connection to the display is gone.
bool DisplayLost();

// Runs call(data), an SDL call that opens the display or makes a window,
// so that a display lost inside it ends the call there: false then. SDL
// would go on with the dead connection and could fault on what it gets
// back; the host then leaves SDL's video alone for the rest of the run.
bool CallWatchingTheDisplay(void (*call)(void* data), void* data);

}  // namespace host

// The display connection lost while the program runs. Xlib would end the
// process from inside whichever call noticed it; instead the loss is noted,
// the calls that would reach the display are skipped, and the windows are
// closed through the queue, so the program ends its own way.
#pragma once

struct SDL_Window;

namespace host {

// Watches the display connection of a window just made (X11 only).
void WatchDisplay(SDL_Window* window);

// True once the connection to the display is gone.
bool DisplayLost();

}  // namespace host

// SDL's video: started once on first need, headless when asked or when there
// is no display, and its events turned into messages.
#pragma once

namespace host {

// True when SDL's video runs; false after one line on standard error naming
// the display that could not be opened.
bool StartVideo();

// Takes SDL's waiting events once and queues them as messages.
void PumpEvents();

}  // namespace host

// SDL's video: started once on first need, headless when asked or when there
// is no display, and its events turned into messages.
#pragma once

namespace host {

// True when SDL's video runs; false after one line on standard error naming
// the display that could not be opened.
bool StartVideo();

// Takes SDL's waiting events once and queues them as messages. Once the
// display is lost, says so and closes the window instead.
void PumpEvents();

// Says, once for the run, that the display is lost and what follows.
void SayDisplayLost(const char* consequence);

}  // namespace host

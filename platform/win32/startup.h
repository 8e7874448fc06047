// Start-up of the host platform, for the program's entry code.
#pragma once

namespace host {

// Reads the run controls before anything is opened; a bad value ends the
// process with one line on standard error and exit code 2.
void ReadRunControls();

}  // namespace host

// Start-up of the host platform, for the program's entry code.
#pragma once

namespace host {

// Opens /dev/null onto any of descriptors 0, 1 and 2 that is closed, so that
// no file opened later (a display's socket, a capture) takes its number and
// receives what is written to standard error. First thing at start-up.
void KeepStandardStreamsOpen();

// A write to a pipe or socket whose reader is gone fails, as on Windows,
// instead of ending the process with SIGPIPE (a display's connection cut
// while a request is written, standard error read by a program that quit).
void IgnoreBrokenPipes();

// Reads the run controls before anything is opened; a bad value ends the
// process with one line on standard error and exit code 2.
void ReadRunControls();

}  // namespace host

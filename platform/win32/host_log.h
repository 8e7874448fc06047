// The host's own lines on standard error, kept apart from the program's
// debugger output.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Writes the bytes unchanged with one write, unbuffered.
void WriteDebugOutput(const char* text, size_t length);

// Writes "host: <text>" as a line of its own: a line end first when the
// program's output so far stopped mid-line.
void HostLine(const std::string& text);

}  // namespace host

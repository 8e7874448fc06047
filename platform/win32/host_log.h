// The host's own lines on standard error, kept apart from the program's
// debugger output.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Writes the bytes unchanged with one write, unbuffered.
void WriteDebugOutput(const char* text, size_t length);

// Writes "host: <text>" as a line of its own: a line end first when the
// program's output so far stopped mid-line. Allocates nothing.
void HostLine(const char* text);
inline void HostLine(const std::string& text) { HostLine(text.c_str()); }

// `text` with its control characters shown as \xNN, so that a line quoting
// it stays one line.
std::string OneLine(const std::string& text);

// `text` cut to at most `limit` bytes (limit >= 3), the cut marked "...".
std::string Shortened(const std::string& text, size_t limit);

}  // namespace host

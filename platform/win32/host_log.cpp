#include "host_log.h"

#include <cerrno>
#include <unistd.h>

namespace host {
namespace {

bool s_midLine = false;

void WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = write(2, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

void WriteDebugOutput(const char* text, size_t length) {
    if (length == 0) return;
    WriteAll(text, length);
    s_midLine = text[length - 1] != '\n';
}

void HostLine(const std::string& text) {
    std::string line = s_midLine ? "\nhost: " : "host: ";
    line += text;
    line += '\n';
    WriteAll(line.data(), line.size());
    s_midLine = false;
}

}  // namespace host

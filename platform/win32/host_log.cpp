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

std::string OneLine(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
            continue;
        }
        line += "\\x";
        line += kHex[byte >> 4];
        line += kHex[byte & 0xF];
    }
    return line;
}

std::string Shortened(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    return text.substr(0, limit - 3) + "...";
}

void HostLine(const std::string& text) {
    std::string line = s_midLine ? "\nhost: " : "host: ";
    line += text;
    line += '\n';
    WriteAll(line.data(), line.size());
    s_midLine = false;
}

}  // namespace host

#include "host_log.h"

#include <cerrno>
#include <cstring>
#include <sys/uio.h>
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

void HostLine(const char* text) {
    // One write, so that the line is not split by another thread's.
    const char* prefix = s_midLine ? "\nhost: " : "host: ";
    iovec parts[3] = {{const_cast<char*>(prefix), std::strlen(prefix)},
                      {const_cast<char*>(text), std::strlen(text)},
                      {const_cast<char*>("\n"), 1}};
    const size_t total = parts[0].iov_len + parts[1].iov_len + 1;
    ssize_t written;
    do {
        written = writev(2, parts, 3);
    } while (written < 0 && errno == EINTR);
    if (written >= 0 && size_t(written) < total) {
        // The rest, as far as it went.
        size_t done = size_t(written);
        for (const iovec& part : parts) {
            if (done >= part.iov_len) {
                done -= part.iov_len;
                continue;
            }
            WriteAll(static_cast<const char*>(part.iov_base) + done, part.iov_len - done);
            done = 0;
        }
    }
    s_midLine = false;
}

}  // namespace host

#include "capture.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// The mode a new capture gets: what the process's umask leaves of 0666.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes the PNG to `file`; false with the reason, errno's where it has one.
bool WriteTo(FILE* file, const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
             std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(),
                                                  static_cast<png_int_32>(width) * 3, nullptr) != 0;
    const int writeErrno = errno;
    if (!written) {
        *error = writeErrno != 0 ? Reason(writeErrno) : std::string(image.message);
        png_image_free(&image);
        return false;
    }
    if (std::fflush(file) != 0 || std::ferror(file)) {
        *error = Reason(errno);
        return false;
    }
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
              size_t pitch, std::string* error) {
    // Only a regular file is ever replaced: not a device, a directory or a link.
    struct stat existing;
    const bool exists = lstat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        *error = "not a regular file; left as it is";
        return false;
    }

    std::vector<uint8_t> rgb;
    try {
        rgb.resize(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        *error = Reason(ENOMEM);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + pitch * static_cast<size_t>(y));
        uint8_t* out = rgb.data() + rowBytes * static_cast<size_t>(y);
        for (int32_t x = 0; x < width; ++x) {
            out[3 * x + 0] = static_cast<uint8_t>(row[x] >> 16);
            out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(row[x]);
        }
    }

    // Written whole beside the target, then renamed over it: a failure
    // leaves what was there as it was.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Reason(errno);
        return false;
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
    FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        *error = Reason(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool written = WriteTo(file, rgb, width, height, error);
    if (std::fclose(file) != 0 && written) {
        *error = Reason(errno);
        written = false;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        *error = Reason(errno);
        written = false;
    }
    if (!written) unlink(temporary.c_str());
    return written;
}

std::string CapturePath(const std::string& pattern, uint32_t frame) {
    const size_t at = pattern.find("%d");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + std::to_string(frame) + pattern.substr(at + 2);
}

}  // namespace host

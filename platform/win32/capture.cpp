#include "capture.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

bool WritePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
              size_t pitch, std::string* error) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> rgb(rowBytes * static_cast<size_t>(height));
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

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(),
                                 static_cast<png_int_32>(rowBytes), nullptr)) {
        *error = errno ? std::strerror(errno) : image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::string CapturePath(const std::string& pattern, uint32_t frame) {
    const size_t at = pattern.find("%d");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + std::to_string(frame) + pattern.substr(at + 2);
}

}  // namespace host

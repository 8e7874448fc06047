// Frames written as PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG; false with the reason.
bool WritePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
              size_t pitch, std::string* error);

// The capture path with %d replaced by the frame number.
std::string CapturePath(const std::string& pattern, uint32_t frame);

}  // namespace host

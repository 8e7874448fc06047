#include "image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool ReadPng(const std::string& path, Image* image) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->pixels = std::move(pixels);
    return true;
}

bool WritePng(const std::string& path, const Image& image) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(image.pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&png, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

int ColourDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

Comparison Compare(const Image& actual, const Image& expected, int maxDistance) {
    Comparison c;
    c.sameSize = actual.width == expected.width && actual.height == expected.height;
    if (!c.sameSize) return c;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            if (ColourDistance(actual.At(x, y), expected.At(x, y)) <= maxDistance) continue;
            if (c.differing++ == 0) {
                c.firstX = x;
                c.firstY = y;
                c.firstActual = actual.At(x, y);
                c.firstExpected = expected.At(x, y);
            }
        }
    return c;
}

std::string Comparison::Describe() const {
    if (!sameSize) return "the pictures differ in size";
    char text[160];
    std::snprintf(text, sizeof text, "%d pixels differ; first at (%d, %d): 0x%06X, expected 0x%06X",
                  differing, firstX, firstY, firstActual, firstExpected);
    return text;
}

void WriteFailurePictures(const std::string& referencePath, const Image& actual,
                          const Image& expected, int maxDistance) {
    const std::string stem = referencePath.substr(0, referencePath.rfind(".png"));
    WritePng(stem + ".actual.png", actual);
    if (actual.width != expected.width || actual.height != expected.height) return;
    Image diff = actual;
    for (size_t i = 0; i < diff.pixels.size(); ++i)
        diff.pixels[i] =
            ColourDistance(actual.pixels[i], expected.pixels[i]) > maxDistance ? 0xFF00FFu : 0;
    WritePng(stem + ".diff.png", diff);
}

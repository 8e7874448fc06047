// PNG pictures for end-to-end checks, and their comparison by per-pixel
// distance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// False when the file is missing or not an 8-bit RGB or RGBA PNG.
bool ReadPng(const std::string& path, Image* image);
bool WritePng(const std::string& path, const Image& image);

// The largest difference of one channel between two colours.
int ColourDistance(uint32_t a, uint32_t b);

struct Comparison {
    bool sameSize = false;
    int differing = 0;  // pixels farther apart than the allowed distance
    int firstX = -1, firstY = -1;
    uint32_t firstActual = 0, firstExpected = 0;
    std::string Describe() const;
};

Comparison Compare(const Image& actual, const Image& expected, int maxDistance);

// Writes <stem>.actual.png and <stem>.diff.png beside the reference.
void WriteFailurePictures(const std::string& referencePath, const Image& actual,
                          const Image& expected, int maxDistance);

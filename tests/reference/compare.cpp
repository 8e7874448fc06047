#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "image.h"

namespace reference {

std::string FrameComparison::Describe() const {
    if (!sameSize) return "the pictures differ in size";
    char text[768];
    std::snprintf(text, sizeof text,
                  "covered: reference %d, device %d; coverage differences %d (and %d at centres "
                  "on an edge); well-conditioned %d, largest difference %d, %d beyond the "
                  "tolerance, first at (%d, %d): device 0x%08X, reference 0x%08X; "
                  "ill-conditioned %d (on an edge %d, texel choice %d, alpha threshold %d, depth "
                  "tie %d, colour rounding %d, snap coverage %d, snap value %d), largest "
                  "difference there %d",
                  referenceCovered, deviceCovered, coverageDifferences, onEdgeDifferences,
                  compared, largestDifference, beyondTolerance, firstX, firstY, firstDevice,
                  firstReference, illConditioned, flagged[0], flagged[1], flagged[2], flagged[3],
                  flagged[4], flagged[5], flagged[6], largestIllConditioned);
    return text;
}

std::vector<uint8_t> CoverageAgainst(const std::vector<uint32_t>& pixels, uint32_t background) {
    std::vector<uint8_t> covered(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        covered[i] = ((pixels[i] ^ background) & 0x00FFFFFFu) != 0;
    return covered;
}

int ChannelDistance(uint32_t a, uint32_t b, bool alpha) {
    int worst = 0;
    for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

FrameComparison CompareFrames(const std::vector<uint32_t>& device,
                              const std::vector<uint8_t>& deviceCovered, const Frame& reference,
                              int tolerance, bool compareAlpha) {
    FrameComparison c;
    const size_t n = size_t(reference.width) * reference.height;
    c.sameSize = device.size() == n && deviceCovered.size() == n;
    if (!c.sameSize) return c;
    for (size_t i = 0; i < n; ++i) {
        const PixelInfo& info = reference.info[i];
        const bool byReference = info.written != 0;
        const bool byDevice = deviceCovered[i] != 0;
        c.referenceCovered += byReference;
        c.deviceCovered += byDevice;
        if (byReference != byDevice) {
            if (info.flags & (kOnEdge | kSnapCoverage))
                ++c.onEdgeDifferences;
            else
                ++c.coverageDifferences;
            continue;
        }
        if (!byReference) continue;
        const int distance = ChannelDistance(device[i], reference.colour[i], compareAlpha);
        if (info.flags) {
            ++c.illConditioned;
            for (int bit = 0; bit < FrameComparison::kFlagCount; ++bit) c.flagged[bit] += (info.flags >> bit) & 1;
            c.largestIllConditioned = std::max(c.largestIllConditioned, distance);
            continue;
        }
        ++c.compared;
        c.largestDifference = std::max(c.largestDifference, distance);
        if (distance > tolerance && c.beyondTolerance++ == 0) {
            c.firstX = int(i % reference.width);
            c.firstY = int(i / reference.width);
            c.firstDevice = device[i];
            c.firstReference = reference.colour[i];
        }
    }
    return c;
}

bool WriteComparisonPng(const std::string& path, const std::vector<uint32_t>& device,
                        const std::vector<uint8_t>& deviceCovered, const Frame& reference,
                        int tolerance) {
    const int w = reference.width, h = reference.height;
    const size_t n = size_t(w) * h;
    if (device.size() != n || deviceCovered.size() != n) return false;
    Image image;
    image.width = 3 * w;
    image.height = h;
    image.pixels.assign(size_t(image.width) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const PixelInfo& info = reference.info[i];
            const size_t row = size_t(y) * image.width;
            image.pixels[row + x] = device[i] & 0x00FFFFFFu;
            image.pixels[row + w + x] = reference.colour[i] & 0x00FFFFFFu;
            uint32_t mark = 0;
            const bool byReference = info.written != 0;
            if (byReference != (deviceCovered[i] != 0)) {
                mark = (info.flags & (kOnEdge | kSnapCoverage)) ? 0x600060u : 0xFFFF00u;
            } else if (byReference) {
                const int d = ChannelDistance(device[i], reference.colour[i], false);
                if (d == 0)
                    mark = 0;
                else if (info.flags)
                    mark = 0x0000C0u;
                else if (d > tolerance)
                    mark = 0xFF0000u;
                else
                    mark = uint32_t(std::min(255, 64 + 64 * d)) << 8;
            }
            image.pixels[row + 2 * w + x] = mark;
        }
    return WritePng(path, image);
}

}  // namespace reference

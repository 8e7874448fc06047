// A device's picture held against the reference's: coverage, colour where
// the reference's value is well-conditioned, and pictures of the difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

namespace reference {

struct FrameComparison {
    bool sameSize = false;
    int referenceCovered = 0;     // pixels the reference wrote
    int deviceCovered = 0;        // pixels the device wrote
    int coverageDifferences = 0;  // written by one and not the other, at no centre on an edge
    // The same where a centre lies on an edge or other snapped positions may
    // change the coverage (kOnEdge, kSnapCoverage).
    int onEdgeDifferences = 0;
    int illConditioned = 0;       // written by both, the reference's flags not 0
    int compared = 0;             // written by both and well-conditioned
    int largestDifference = 0;    // the largest channel difference over `compared`
    int beyondTolerance = 0;      // pixels of `compared` farther apart than the tolerance
    int largestIllConditioned = 0;  // the largest channel difference over `illConditioned`
    // Of `illConditioned`, how many carry each flag, by bit: kOnEdge,
    // kTexelBoundary, kAlphaThreshold, kDepthTie, kColourRounding,
    // kSnapCoverage, kSnapValue.
    static constexpr int kFlagCount = 7;
    int flagged[kFlagCount] = {};
    int firstX = -1, firstY = -1;   // the first pixel beyond the tolerance
    uint32_t firstDevice = 0, firstReference = 0;
    std::string Describe() const;
};

// Which pixels a picture has drawn, as those whose red, green and blue
// differ from the background's (a coverage pass drawn in a colour apart from
// the background gives the exact map).
std::vector<uint8_t> CoverageAgainst(const std::vector<uint32_t>& pixels, uint32_t background);

// The largest difference of red, green and blue (and alpha when asked).
int ChannelDistance(uint32_t a, uint32_t b, bool alpha);

// `device` holds the device's picture (0xAARRGGBB or 0x00RRGGBB) and
// `deviceCovered` a nonzero byte for each pixel it drew; both of the
// reference's size.
FrameComparison CompareFrames(const std::vector<uint32_t>& device,
                              const std::vector<uint8_t>& deviceCovered, const Frame& reference,
                              int tolerance, bool compareAlpha = false);

// The device's picture, the reference's and their difference side by side:
// in the last, black where they agree, green (brighter with the distance)
// within the tolerance, red beyond it, blue where the reference's value is
// not well-conditioned and they differ, yellow for a coverage difference
// and dark magenta for one at a centre on an edge.
bool WriteComparisonPng(const std::string& path, const std::vector<uint32_t>& device,
                        const std::vector<uint8_t>& deviceCovered, const Frame& reference,
                        int tolerance);

}  // namespace reference

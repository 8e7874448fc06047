// The stages between a draw and its pixels, shared by the reference's own
// source files.
#pragma once

#include <cstdint>
#include <vector>

#include "coverage.h"
#include "texture.h"
#include "types.h"

namespace reference {

// A vertex after the viewport transform: position in pixels, depth,
// q = 1 / w, and each attribute multiplied by q.
struct ScreenPoint {
    double x, y, z, q;
    double colourQ[4];
    double uQ, vQ;
    // Bounds, in pixels, on how far a float evaluation of x and y from the
    // same inputs may lie from these (float_bound.h).
    double errorX = 0, errorY = 0;
    // For a vertex cut by the near or far plane: the cut slid along its edge
    // to either end of the float parameter's bound (clip.h).
    std::vector<ScreenPoint> slid;
};

// A place a vertex may take in an implementation that computes it in
// float: the point (its attributes) and one position it may snap to. A
// vertex's options are the corners of the range of multiples of 1/256 that
// round a value within the error bound of each of its points, the
// reference's own position among them.
struct VertexOption {
    const ScreenPoint* point;
    SnappedPoint snapped;
};
using VertexOptions = std::vector<VertexOption>;

// What a fragment carries to the pixel stage, interpolated at the pixel
// centre.
struct FragmentInput {
    int x, y;
    // Inside, OnEdgeCovered or OnEdgeRejected; Outside for a centre this
    // triangle leaves but might cover with other options of its vertices.
    Coverage coverage;
    double z;
    double colour[4];
    double u, v;
    double dudx, dvdx, dudy, dvdy;  // per pixel
    // What the vertices' other options (VertexOptions) make of the
    // fragment: kSnapCoverage when they may change whether it is drawn or
    // its alpha test, kSnapValue when they change its colour, and the least
    // and greatest depth they give (z included).
    uint32_t snapFlags = 0;
    double zLow = 0, zHigh = 0;
};

// How a fan piece of a polygon is drawn.
enum class PieceMode {
    Drawn,         // the reference draws it; its snapped positions run clockwise
    MayVanish,     // drawn, but other options may cull the polygon
    OnlyPossible,  // the reference does not draw it, other options might
};

// Rasterises a triangle, calling ShadeFragment for every pixel centre it
// covers or has on an edge, inside the viewport and the target, and for
// every centre that the vertices' other options may cover.
void RasteriseTriangle(const Target& target, const States& states, const ScreenPoint* points[3],
                       const SnappedPoint snapped[3], const VertexOptions* options[3],
                       PieceMode mode);

// The colour stage 0 gives a fragment; `valueFlags` gains the flags of its
// value (and kTexelAlphaChoice).
Colour FragmentSource(const States& states, const FragmentInput& fragment, uint32_t* valueFlags);

// Whether the alpha test passes the source, and (in `uncertain`) whether
// another correct implementation might decide otherwise.
bool AlphaTestPasses(const States& states, const Colour& source, uint32_t valueFlags,
                     bool* uncertain);

// Shading, the tests, blending and the conditioning record of one fragment.
void ShadeFragment(const Target& target, const States& states, const FragmentInput& fragment);

}  // namespace reference

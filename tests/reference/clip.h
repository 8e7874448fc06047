// Clipping in homogeneous clip space against the near plane z >= 0 and the
// far plane z <= w. x and y are not clipped: the guard band is unbounded,
// and pixels outside the viewport are simply not written.
#pragma once

#include <vector>

namespace reference {

struct ClipVertex {
    double x, y, z, w;
    double colour[4];  // byte i of 0xAARRGGBB as 0 to 255: blue, green, red, alpha
    double u, v;
    // Bounds on how far a float evaluation of x, y, z and w may lie from
    // these (float_bound.h); a clipped vertex gets those of its cut.
    double error[4] = {0, 0, 0, 0};
    // A cut vertex whose float parameter along its edge is uncertain: the
    // cut at either end of that parameter's bound, with all its attributes.
    std::vector<ClipVertex> slid;
};

// The part of the triangle with 0 <= z <= w, as a convex polygon in the
// triangle's order: no vertices, or 3 to 5. Every attribute of a new vertex
// is interpolated linearly in clip space, from the edge's end inside the
// plane, so two triangles sharing an edge get the same cut point. A vertex on
// a plane counts as inside. A new vertex's position error bounds cover a
// float cut computed from either end of the edge: those of interpolating at
// its parameter, and in `slid` the cuts at the ends of that parameter's bound.
std::vector<ClipVertex> ClipNearFar(const ClipVertex triangle[3]);

}  // namespace reference

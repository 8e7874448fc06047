#include "clip.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "float_bound.h"

namespace reference {
namespace {

enum class Plane { Near, Far };

double Distance(const ClipVertex& v, Plane plane) {
    return plane == Plane::Near ? v.z : v.w - v.z;
}

Bounded Coordinate(const ClipVertex& v, int i) {
    const double values[4] = {v.x, v.y, v.z, v.w};
    return {values[i], v.error[i]};
}

Bounded BoundedDistance(const ClipVertex& v, Plane plane) {
    return plane == Plane::Near ? Coordinate(v, 2) : Coordinate(v, 3) - Coordinate(v, 2);
}

// Float arithmetic cuts the edge from `from` to `to` at
// from + t (to - from), t from the plane distances at its ends. The bound
// on t, in the parameter measured from `inside`.
double ParameterError(const ClipVertex& from, const ClipVertex& to, Plane plane) {
    const Bounded d = BoundedDistance(from, plane);
    return (d / (d - BoundedDistance(to, plane))).error;
}

// The bound on coordinate i of from + t (to - from) for a t without error.
double LerpError(const ClipVertex& from, const ClipVertex& to, double t, int i) {
    const Bounded a = Coordinate(from, i);
    return (a + Exact(t) * (Coordinate(to, i) - a)).error;
}

ClipVertex Lerp(const ClipVertex& inside, const ClipVertex& outside, double t, Plane plane) {
    const auto lerp = [t](double a, double b) { return a + t * (b - a); };
    ClipVertex r;
    r.x = lerp(inside.x, outside.x);
    r.y = lerp(inside.y, outside.y);
    r.z = lerp(inside.z, outside.z);
    r.w = lerp(inside.w, outside.w);
    for (int i = 0; i < 4; ++i) r.colour[i] = lerp(inside.colour[i], outside.colour[i]);
    r.u = lerp(inside.u, outside.u);
    r.v = lerp(inside.v, outside.v);
    // On the plane by construction; rounding must not put it a hair outside.
    if (plane == Plane::Near)
        r.z = 0.0;
    else
        r.z = r.w;
    return r;
}

// The point where the edge from `inside` to `outside` meets the plane. Its
// error bounds are those of the interpolation at that t, from either end;
// the error of t itself (large where z and w nearly cancel at the far
// plane) slides the point along the edge with all its attributes, which
// `slid` holds: the cut at the two ends of t's bound, within [0, 1].
ClipVertex Cut(const ClipVertex& inside, const ClipVertex& outside, Plane plane) {
    const double di = Distance(inside, plane);
    const double t = di / (di - Distance(outside, plane));
    ClipVertex r = Lerp(inside, outside, t, plane);
    const double tError =
        std::max(ParameterError(inside, outside, plane), ParameterError(outside, inside, plane));
    for (int i = 0; i < 4; ++i)
        r.error[i] = std::max(LerpError(inside, outside, t, i), LerpError(outside, inside, 1 - t, i));
    if (!std::isfinite(tError)) {
        for (double& e : r.error) e = tError;
        return r;
    }
    if (tError > 0)
        for (const double end : {std::max(0.0, t - tError), std::min(1.0, t + tError)}) {
            ClipVertex slid = Lerp(inside, outside, end, plane);
            for (int i = 0; i < 4; ++i)
                slid.error[i] = std::max(LerpError(inside, outside, end, i),
                                         LerpError(outside, inside, 1 - end, i));
            r.slid.push_back(slid);
        }
    return r;
}

std::vector<ClipVertex> ClipAgainst(const std::vector<ClipVertex>& polygon, Plane plane) {
    std::vector<ClipVertex> out;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const ClipVertex& a = polygon[i];
        const ClipVertex& b = polygon[(i + 1) % n];
        const bool aIn = Distance(a, plane) >= 0.0;
        const bool bIn = Distance(b, plane) >= 0.0;
        if (aIn) out.push_back(a);
        if (aIn && !bIn) out.push_back(Cut(a, b, plane));
        if (!aIn && bIn) out.push_back(Cut(b, a, plane));
    }
    return out;
}

}  // namespace

std::vector<ClipVertex> ClipNearFar(const ClipVertex triangle[3]) {
    std::vector<ClipVertex> polygon(triangle, triangle + 3);
    polygon = ClipAgainst(polygon, Plane::Near);
    if (!polygon.empty()) polygon = ClipAgainst(polygon, Plane::Far);
    if (polygon.size() < 3) polygon.clear();
    return polygon;
}

}  // namespace reference

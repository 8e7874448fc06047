#include "draw.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "clip.h"
#include "float_bound.h"
#include "stages.h"

namespace reference {
namespace {

void ColourChannels(uint32_t argb, double out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = double((argb >> (8 * i)) & 0xFFu);
}

bool Finite(const ScreenPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.q) &&
           std::isfinite(p.uQ) && std::isfinite(p.vQ);
}

// The corners of the range of positions that values within p's error
// bounds snap to, rounding to nearest with either way of breaking ties, as
// options with p's attributes. An error beyond all bounds reaches as far
// as snapping does; `widen` (pixels) is added to the bounds. False when p
// does not snap.
bool AddOptions(const ScreenPoint& p, double widen, VertexOptions* options) {
    SnappedPoint own;
    if (!Snap(p.x, &own.x) || !Snap(p.y, &own.y)) return false;
    const double s = double(kSubpixel);
    const double errorX = p.errorX + widen, errorY = p.errorY + widen;
    double lowX = std::ceil((p.x - errorX) * s - 0.5);
    double highX = std::floor((p.x + errorX) * s + 0.5);
    double lowY = std::ceil((p.y - errorY) * s - 0.5);
    double highY = std::floor((p.y + errorY) * s + 0.5);
    const auto held = [](double v) { return std::fmin(std::fmax(v, -kSnapLimit), kSnapLimit); };
    lowX = held(lowX), highX = held(highX), lowY = held(lowY), highY = held(highY);
    if (!(lowX <= highX && lowY <= highY)) lowX = highX = double(own.x), lowY = highY = double(own.y);
    for (const double x : {lowX, highX})
        for (const double y : {lowY, highY}) {
            const SnappedPoint q{int64_t(x), int64_t(y)};
            if (std::none_of(options->begin(), options->end(), [&](const VertexOption& o) {
                    return o.point == &p && o.snapped.x == q.x && o.snapped.y == q.y;
                }))
                options->push_back({&p, q});
        }
    return true;
}

// Whether the polygon's snapped area keeps its sign (or stays 0) at every
// option of its vertices: twice the area is sum x[i] (y[i+1] - y[i-1]), and
// moving x[i] by dx[i] and y[i] by dy[i] changes it by at most
// sum |y[i+1] - y[i-1]| dx[i] + |x[i-1] - x[i+1]| dy[i] + dx[i] (dy[i+1] + dy[i-1]).
bool WindingCertain(const std::vector<SnappedPoint>& p, const std::vector<VertexOptions>& options,
                    Wide area) {
    const size_t n = p.size();
    std::vector<Wide> dx(n, 0), dy(n, 0);
    const auto distance = [](int64_t a, int64_t b) { return Wide(a > b ? a - b : b - a); };
    for (size_t i = 0; i < n; ++i)
        for (const VertexOption& o : options[i]) {
            dx[i] = std::max(dx[i], distance(o.snapped.x, p[i].x));
            dy[i] = std::max(dy[i], distance(o.snapped.y, p[i].y));
        }
    Wide reach = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t next = (i + 1) % n, previous = (i + n - 1) % n;
        const Wide ay = p[next].y - p[previous].y, ax = p[previous].x - p[next].x;
        reach += (ay < 0 ? -ay : ay) * dx[i] + (ax < 0 ? -ax : ax) * dy[i] +
                 dx[i] * (dy[next] + dy[previous]);
    }
    if (reach == 0) return true;
    return (area < 0 ? -area : area) > reach;
}

// Snaps a convex polygon, culls it on its snapped winding and draws it as a
// fan. A fan triangle that snapping has folded against the polygon's winding,
// or flattened, is left out. Centres that the vertices' other options would
// draw otherwise are flagged.
void DrawPolygon(const Target& target, const States& states,
                 const std::vector<ScreenPoint>& polygon) {
    std::vector<SnappedPoint> snapped(polygon.size());
    std::vector<VertexOptions> options(polygon.size());
    for (size_t i = 0; i < polygon.size(); ++i) {
        if (!Finite(polygon[i])) return;
        if (!Snap(polygon[i].x, &snapped[i].x) || !Snap(polygon[i].y, &snapped[i].y)) return;
        AddOptions(polygon[i], 0.0, &options[i]);
        // A cut may land anywhere between its slid ends, each position
        // snapped either way: the ends with both neighbouring snaps stand
        // for those between.
        for (const ScreenPoint& slid : polygon[i].slid)
            if (Finite(slid)) AddOptions(slid, 0.5 / kSubpixel, &options[i]);
    }
    Wide area = 0;
    for (size_t i = 1; i + 1 < polygon.size(); ++i)
        area += TwiceArea(snapped[0], snapped[i], snapped[i + 1]);
    const bool clockwise = area > 0;
    const bool culled = area == 0 || (states.cull == Cull::Clockwise && clockwise) ||
                        (states.cull == Cull::CounterClockwise && !clockwise);
    const bool certain = WindingCertain(snapped, options, area);
    if (culled && certain) return;
    const PieceMode mode =
        culled ? PieceMode::OnlyPossible : certain ? PieceMode::Drawn : PieceMode::MayVanish;

    for (size_t i = 1; i + 1 < polygon.size(); ++i) {
        const Wide part = TwiceArea(snapped[0], snapped[i], snapped[i + 1]);
        const bool folded = part == 0 || (part > 0) != clockwise;
        const ScreenPoint* points[3] = {&polygon[0], &polygon[i], &polygon[i + 1]};
        SnappedPoint corners[3] = {snapped[0], snapped[i], snapped[i + 1]};
        const VertexOptions* pieceOptions[3] = {&options[0], &options[i], &options[i + 1]};
        if (part < 0) {
            std::swap(points[1], points[2]);
            std::swap(corners[1], corners[2]);
            std::swap(pieceOptions[1], pieceOptions[2]);
        }
        RasteriseTriangle(target, states, points, corners, pieceOptions,
                          folded ? PieceMode::OnlyPossible : mode);
    }
}

ClipVertex ToClipSpace(const Vertex& v, const BoundedMatrix& m) {
    const Bounded position[4] = {Exact(v.x), Exact(v.y), Exact(v.z), Exact(1.0)};
    Bounded clip[4];
    for (int j = 0; j < 4; ++j) {
        const Bounded column[4] = {m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]};
        clip[j] = Dot4(position, column);
    }
    ClipVertex c;
    c.x = clip[0].value;
    c.y = clip[1].value;
    c.z = clip[2].value;
    c.w = clip[3].value;
    for (int j = 0; j < 4; ++j) c.error[j] = clip[j].error;
    ColourChannels(v.diffuse, c.colour);
    c.u = v.u;
    c.v = v.v;
    return c;
}

// x' = X + (1 + x/w) W/2 and y' = Y + (1 - y/w) H/2, with the bounds of
// their float evaluation (as X + (1 + x q) (W/2), q = 1/w).
void ScreenErrors(const ClipVertex& c, const Viewport& vp, ScreenPoint* p) {
    const Bounded q = Exact(1.0) / Bounded{c.w, c.error[3]};
    const Bounded x = Exact(vp.x) + (Exact(1.0) + Bounded{c.x, c.error[0]} * q) *
                                        Exact(vp.width / 2.0);
    const Bounded y = Exact(vp.y) + (Exact(1.0) - Bounded{c.y, c.error[1]} * q) *
                                        Exact(vp.height / 2.0);
    p->errorX = x.error + std::fabs(x.value - p->x);
    p->errorY = y.error + std::fabs(y.value - p->y);
}

ScreenPoint ToScreen(const ClipVertex& c, const Viewport& vp) {
    const double q = 1.0 / c.w;
    ScreenPoint p;
    p.x = vp.x + (1.0 + c.x * q) * vp.width / 2.0;
    p.y = vp.y + (1.0 - c.y * q) * vp.height / 2.0;
    ScreenErrors(c, vp, &p);
    p.z = vp.minZ + c.z * q * (vp.maxZ - vp.minZ);
    p.q = q;
    for (int i = 0; i < 4; ++i) p.colourQ[i] = c.colour[i] * q;
    p.uQ = c.u * q;
    p.vQ = c.v * q;
    return p;
}

bool FiniteClip(const ClipVertex& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w) &&
           std::isfinite(c.u) && std::isfinite(c.v);
}

}  // namespace

void DrawTriangles(const Target& target, const States& states, const Transforms& transforms,
                   const Vertex* vertices, size_t count) {
    // world * view, then * projection, as a float pipeline composes them.
    const BoundedMatrix m = Multiply(
        Multiply(ExactMatrix(transforms.world), ExactMatrix(transforms.view)),
        ExactMatrix(transforms.projection));
    for (size_t t = 0; t + 3 <= count; t += 3) {
        ClipVertex triangle[3];
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            triangle[k] = ToClipSpace(vertices[t + k], m);
            finite = finite && FiniteClip(triangle[k]);
        }
        if (!finite) continue;
        const std::vector<ClipVertex> clipped = ClipNearFar(triangle);
        if (clipped.empty()) continue;
        std::vector<ScreenPoint> polygon;
        bool positive = true;
        for (const ClipVertex& c : clipped) {
            if (!(c.w > 0.0)) positive = false;
            else {
                polygon.push_back(ToScreen(c, target.viewport));
                for (const ClipVertex& slid : c.slid)
                    if (slid.w > 0.0) polygon.back().slid.push_back(ToScreen(slid, target.viewport));
            }
        }
        if (positive) DrawPolygon(target, states, polygon);
    }
}

void DrawScreenTriangles(const Target& target, const States& states,
                         const ScreenVertex* vertices, size_t count) {
    for (size_t t = 0; t + 3 <= count; t += 3) {
        std::vector<ScreenPoint> polygon;
        for (int k = 0; k < 3; ++k) {
            const ScreenVertex& v = vertices[t + k];
            if (!(v.rhw > 0.0f)) break;
            ScreenPoint p;
            p.x = v.x;
            p.y = v.y;
            p.z = v.z;
            p.q = v.rhw;
            double colour[4];
            ColourChannels(v.diffuse, colour);
            for (int i = 0; i < 4; ++i) p.colourQ[i] = colour[i] * p.q;
            p.uQ = double(v.u) * p.q;
            p.vQ = double(v.v) * p.q;
            // A float pipeline may take the position back to clip space,
            // x = ((x' - X) / (W/2) - 1) w with w = 1 / rhw, and out again.
            const Viewport& vp = target.viewport;
            const Bounded w = Exact(1.0) / Exact(v.rhw);
            ClipVertex c;
            const Bounded x = ((Exact(v.x) - Exact(vp.x)) / Exact(vp.width / 2.0) - Exact(1.0)) * w;
            const Bounded y = (Exact(1.0) - (Exact(v.y) - Exact(vp.y)) / Exact(vp.height / 2.0)) * w;
            c.x = x.value;
            c.y = y.value;
            c.w = w.value;
            c.error[0] = x.error;
            c.error[1] = y.error;
            c.error[3] = w.error;
            ScreenErrors(c, vp, &p);
            polygon.push_back(p);
        }
        if (polygon.size() == 3) DrawPolygon(target, states, polygon);
    }
}

}  // namespace reference

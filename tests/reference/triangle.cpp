// Rasterising one triangle: the pixel centres it covers or has on an edge,
// its attributes interpolated there from the snapped positions, and what
// other snapped positions a float implementation may take would change.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pixel.h"
#include "stages.h"

namespace reference {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The attributes over a triangle of snapped positions (either winding, not
// flat): barycentric weight k is Edge(next, next but one, p) / area, and its
// derivatives per pixel along x and y are constant.
class Interpolator {
public:
    Interpolator(const ScreenPoint* const points[3], const SnappedPoint corners[3])
    {
        for (int k = 0; k < 3; ++k) {
            points_[k] = points[k];
            corners_[k] = corners[k];
        }
        area_ = double(TwiceArea(corners[0], corners[1], corners[2]));
        double ddx[3], ddy[3];
        for (int k = 0; k < 3; ++k) {
            const SnappedPoint& p = corners[(k + 1) % 3];
            const SnappedPoint& q = corners[(k + 2) % 3];
            ddx[k] = -double(q.y - p.y) * double(kSubpixel) / area_;
            ddy[k] = double(q.x - p.x) * double(kSubpixel) / area_;
        }
        dQdx_ = Sum(ddx, [](const ScreenPoint& p) { return p.q; });
        dQdy_ = Sum(ddy, [](const ScreenPoint& p) { return p.q; });
        dUdx_ = Sum(ddx, [](const ScreenPoint& p) { return p.uQ; });
        dUdy_ = Sum(ddy, [](const ScreenPoint& p) { return p.uQ; });
        dVdx_ = Sum(ddx, [](const ScreenPoint& p) { return p.vQ; });
        dVdy_ = Sum(ddy, [](const ScreenPoint& p) { return p.vQ; });
    }

    // The fragment's attributes at the centre of pixel (px, py).
    void At(int64_t px, int64_t py, FragmentInput* f) const {
        const SnappedPoint centre{px * kSubpixel, py * kSubpixel};
        double weight[3];
        for (int k = 0; k < 3; ++k)
            weight[k] = double(Edge(corners_[(k + 1) % 3], corners_[(k + 2) % 3], centre)) / area_;
        const double Q = Sum(weight, [](const ScreenPoint& p) { return p.q; });
        f->z = Sum(weight, [](const ScreenPoint& p) { return p.z; });
        for (int i = 0; i < 4; ++i)
            f->colour[i] = Sum(weight, [i](const ScreenPoint& p) { return p.colourQ[i]; }) / Q;
        f->u = Sum(weight, [](const ScreenPoint& p) { return p.uQ; }) / Q;
        f->v = Sum(weight, [](const ScreenPoint& p) { return p.vQ; }) / Q;
        // d(U / Q) = (dU - u dQ) / Q.
        f->dudx = (dUdx_ - f->u * dQdx_) / Q;
        f->dudy = (dUdy_ - f->u * dQdy_) / Q;
        f->dvdx = (dVdx_ - f->v * dQdx_) / Q;
        f->dvdy = (dVdy_ - f->v * dQdy_) / Q;
    }

private:
    template <typename Attribute>
    double Sum(const double* weights, Attribute attribute) const {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += weights[k] * attribute(*points_[k]);
        return s;
    }

    const ScreenPoint* points_[3];
    SnappedPoint corners_[3];
    double area_;
    double dQdx_, dQdy_, dUdx_, dUdy_, dVdx_, dVdy_;
};

bool Covers(Coverage c) { return c == Coverage::Inside || c == Coverage::OnEdgeCovered; }

// The triangle with one vertex taking another of its options, the others
// their own; the values are held against these, one vertex at a time.
struct Alternative {
    const ScreenPoint* points[3];
    SnappedPoint corners[3];
};

std::vector<Alternative> Alternatives(const ScreenPoint* const points[3],
                                      const SnappedPoint snapped[3],
                                      const VertexOptions* const options[3]) {
    std::vector<Alternative> out;
    for (int k = 0; k < 3; ++k)
        for (const VertexOption& o : *options[k]) {
            if (o.point == points[k] && o.snapped.x == snapped[k].x && o.snapped.y == snapped[k].y)
                continue;
            Alternative alt;
            for (int j = 0; j < 3; ++j) {
                alt.points[j] = points[j];
                alt.corners[j] = snapped[j];
            }
            alt.points[k] = o.point;
            alt.corners[k] = o.snapped;
            if (TwiceArea(alt.corners[0], alt.corners[1], alt.corners[2]) != 0) out.push_back(alt);
        }
    return out;
}

Wide Magnitude(Wide v) { return v < 0 ? -v : v; }

// How far an edge function may move when its ends take any of their
// options together: moving a by da and b by db changes
// (b - a) x (p - a) by da x (b - p) + db x (p - a) + da x db.
class EdgeReach {
public:
    EdgeReach(const SnappedPoint& a, const SnappedPoint& b, const VertexOptions& fromA,
              const VertexOptions& fromB)
        : a_(a), b_(b) {
        for (const VertexOption& o : fromA)
            movesA_.push_back({o.snapped.x - a.x, o.snapped.y - a.y});
        for (const VertexOption& o : fromB)
            movesB_.push_back({o.snapped.x - b.x, o.snapped.y - b.y});
        Wide ax = 0, ay = 0, bx = 0, by = 0;
        for (const SnappedPoint& m : movesA_) {
            ax = std::max(ax, Magnitude(m.x));
            ay = std::max(ay, Magnitude(m.y));
        }
        for (const SnappedPoint& m : movesB_) {
            bx = std::max(bx, Magnitude(m.x));
            by = std::max(by, Magnitude(m.y));
        }
        cross_ = ax * by + ay * bx;
        still_ = ax == 0 && ay == 0 && bx == 0 && by == 0;
    }

    bool Still() const { return still_; }

    Wide At(const SnappedPoint& p) const {
        Wide fromA = 0, fromB = 0;
        for (const SnappedPoint& m : movesA_)
            fromA = std::max(fromA, Magnitude(Wide(m.x) * (b_.y - p.y) - Wide(m.y) * (b_.x - p.x)));
        for (const SnappedPoint& m : movesB_)
            fromB = std::max(fromB, Magnitude(Wide(m.x) * (p.y - a_.y) - Wide(m.y) * (p.x - a_.x)));
        return fromA + fromB + cross_;
    }

private:
    SnappedPoint a_, b_;
    std::vector<SnappedPoint> movesA_, movesB_;
    Wide cross_ = 0;
    bool still_ = true;
};

// Twice the area, and how far it may move with the options (as for a
// polygon in draw.cpp): whether its sign is certain.
bool WindingCertain(const SnappedPoint c[3], const VertexOptions* const options[3]) {
    const Wide area = TwiceArea(c[0], c[1], c[2]);
    Wide reach = 0;
    Wide dx[3] = {0, 0, 0}, dy[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (const VertexOption& o : *options[k]) {
            dx[k] = std::max(dx[k], Magnitude(o.snapped.x - c[k].x));
            dy[k] = std::max(dy[k], Magnitude(o.snapped.y - c[k].y));
        }
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3, previous = (k + 2) % 3;
        reach += Magnitude(c[next].y - c[previous].y) * dx[k] +
                 Magnitude(c[previous].x - c[next].x) * dy[k] + dx[k] * (dy[next] + dy[previous]);
    }
    return Magnitude(area) > reach || reach == 0;
}

}  // namespace

void RasteriseTriangle(const Target& target, const States& states, const ScreenPoint* points[3],
                       const SnappedPoint snapped[3], const VertexOptions* options[3],
                       PieceMode mode) {
    const Viewport& vp = target.viewport;
    const int64_t clipLeft = std::max(vp.x, 0), clipTop = std::max(vp.y, 0);
    const int64_t clipRight = std::min<int64_t>(int64_t(vp.x) + vp.width, target.width);
    const int64_t clipBottom = std::min<int64_t>(int64_t(vp.y) + vp.height, target.height);

    const bool drawn = mode != PieceMode::OnlyPossible;
    const EdgeReach reach[3] = {EdgeReach(snapped[1], snapped[2], *options[1], *options[2]),
                                EdgeReach(snapped[2], snapped[0], *options[2], *options[0]),
                                EdgeReach(snapped[0], snapped[1], *options[0], *options[1])};
    const bool still = reach[0].Still() && reach[1].Still() && reach[2].Still();
    if (!drawn && still) return;
    // A piece whose winding may turn may be dropped, or drawn the other way.
    const bool mayTurn = !WindingCertain(snapped, options);

    // Every centre any of the positions may cover.
    int64_t minX = snapped[0].x, maxX = minX, minY = snapped[0].y, maxY = minY;
    for (int k = 0; k < 3; ++k) {
        minX = std::min(minX, snapped[k].x), maxX = std::max(maxX, snapped[k].x);
        minY = std::min(minY, snapped[k].y), maxY = std::max(maxY, snapped[k].y);
        for (const VertexOption& o : *options[k]) {
            minX = std::min(minX, o.snapped.x), maxX = std::max(maxX, o.snapped.x);
            minY = std::min(minY, o.snapped.y), maxY = std::max(maxY, o.snapped.y);
        }
    }
    const int64_t left = std::max(clipLeft, CeilDiv(minX, kSubpixel));
    const int64_t right = std::min(clipRight - 1, FloorDiv(maxX, kSubpixel));
    const int64_t top = std::max(clipTop, CeilDiv(minY, kSubpixel));
    const int64_t bottom = std::min(clipBottom - 1, FloorDiv(maxY, kSubpixel));
    if (left > right || top > bottom) return;

    // The values come from the drawn triangle, or for one the reference
    // leaves flat, from the first alternative that is not.
    const std::vector<Alternative> alternatives = Alternatives(points, snapped, options);
    const bool flat = TwiceArea(snapped[0], snapped[1], snapped[2]) == 0;
    std::vector<Interpolator> others;
    for (const Alternative& alt : alternatives) others.emplace_back(alt.points, alt.corners);
    if (flat && others.empty()) return;
    const Interpolator own = flat ? others.front() : Interpolator(points, snapped);

    for (int64_t py = top; py <= bottom; ++py)
        for (int64_t px = left; px <= right; ++px) {
            const Coverage coverage = drawn ? CoverageAt(snapped[0], snapped[1], snapped[2],
                                                         int(px), int(py))
                                            : Coverage::Outside;
            const bool covered = Covers(coverage);
            bool uncertain = false;
            if (!still) {
                // Each edge function, with the sign the fill rule reads for
                // the drawn winding: certainly inside, certainly outside, or
                // either within its reach.
                const SnappedPoint centre{px * kSubpixel, py * kSubpixel};
                const SnappedPoint from[3] = {snapped[1], snapped[2], snapped[0]};
                const SnappedPoint to[3] = {snapped[2], snapped[0], snapped[1]};
                bool anyIn = false, anyOut = false, allIn = true, allOut = true;
                for (int e = 0; e < 3; ++e) {
                    const Wide value = Edge(from[e], to[e], centre);
                    const Wide r = reach[e].At(centre);
                    const bool in = r == 0 ? value > 0 || (value == 0 && IsTopLeft(from[e], to[e]))
                                           : value > r;
                    const bool out = r == 0 ? !in : value < -r;
                    anyIn = anyIn || in;
                    anyOut = anyOut || out;
                    allIn = allIn && in;
                    allOut = allOut && out;
                }
                if (drawn && !mayTurn) {
                    uncertain = !allIn && !anyOut;
                } else {
                    // Drawn either way round, or not at all.
                    const bool mayCover = !anyOut || !anyIn;
                    uncertain = mayCover || (mode == PieceMode::MayVanish && covered) ||
                                (mayTurn && covered);
                }
            } else if (mode == PieceMode::MayVanish) {
                uncertain = covered;
            }
            if (coverage == Coverage::Outside && !uncertain) continue;

            FragmentInput f;
            f.x = int(px);
            f.y = int(py);
            f.coverage = coverage;
            own.At(px, py, &f);
            f.zLow = f.zHigh = f.z;
            if (uncertain) f.snapFlags |= kSnapCoverage;
            if (!others.empty()) {
                uint32_t flags = 0;
                const Colour source = FragmentSource(states, f, &flags);
                // The colour the fragment would write, blended with what the
                // pixel holds.
                const size_t index = size_t(py) * size_t(target.width) + size_t(px);
                const auto Written = [&](const Colour& c, uint32_t* valueFlags) {
                    if (!states.blend) return c;
                    return BlendColours(states, c, ColourFromArgb(target.colour[index]), valueFlags);
                };
                const Colour own8 = Written(source, &flags);
                bool alphaUncertain = false;
                const bool alphaPasses = AlphaTestPasses(states, source, flags, &alphaUncertain);
                for (const Interpolator& other : others) {
                    FragmentInput g = f;
                    other.At(px, py, &g);
                    f.zLow = std::min(f.zLow, g.z);
                    f.zHigh = std::max(f.zHigh, g.z);
                    uint32_t otherFlags = 0;
                    const Colour s = FragmentSource(states, g, &otherFlags);
                    bool otherUncertain = false;
                    if (AlphaTestPasses(states, s, otherFlags, &otherUncertain) != alphaPasses ||
                        otherUncertain)
                        f.snapFlags |= kSnapCoverage;
                    // Another implementation lands on some alternative's
                    // 8-bit value, or next to it where that value is not
                    // well-conditioned: within a level of the reference's
                    // when the alternative is within one and well-conditioned.
                    const Colour w = Written(s, &otherFlags);
                    bool moved = (otherFlags & kTexelBoundary) != 0;
                    for (int i = 0; i < 4; ++i) {
                        const int d = std::abs(w.level[i] - own8.level[i]);
                        moved = moved || d > 1 || (d == 1 && (otherFlags & kColourRounding));
                    }
                    if (moved) f.snapFlags |= kSnapValue;
                }
            }
            ShadeFragment(target, states, f);
        }
}

}  // namespace reference

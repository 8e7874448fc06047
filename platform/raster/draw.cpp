// A draw's triangles made into pieces for the rasteriser, step by step: each
// vertex to clip space (once for a vertex the previous triangle shared), the
// triangle clipped to the guard band and projected, culled, given the state
// its diffuse colours make, and set up two at a time where it can be.
#include "draw.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "triangle_state.h"

// Every x86-64 has SSE2; other machines, and the portable build, run the plain kernels.
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include "vertex_kernels_sse2.h"
namespace raster { namespace { using VertexKernels = Sse2VertexKernels; } }
#else
#include "vertex_kernels_portable.h"
namespace raster { namespace { using VertexKernels = PortableVertexKernels; } }
#endif

namespace raster {
namespace {

constexpr uint32_t kViewPlanes = (1u << kMaxClipPlanes) - 1;
constexpr uint32_t kClipPlanes = kViewPlanes << kMaxClipPlanes;

// One vertex of the triangles being made into pieces, with what is worked
// out from it alone.
struct VertexWork {
    uint32_t diffuse;  // as given
    ClipPoint point;   // in clip space, when finite
    ScreenVertex screen;
    uint32_t outside = 0;    // its plane tests, or kNotFinite
    bool projected = false;  // `screen` and `onScreen` are known
    bool onScreen = false;   // w > 0, and Project succeeded
};

// Vertex reuse: the same bytes give the same results, so a vertex the
// previous triangle shared (the neighbours of a mesh) is taken from there.
class VertexReuse {
public:
    VertexReuse(const ClipVolume& volume, const float (*clipFromModel)[4])
        : tests_(volume.view, volume.planes), transform_(clipFromModel) {}

    // The work of the corners of the triangle whose first vertex is t, the
    // triangle before it having been the last taken. It stays in place
    // until the triangle after the next one is taken.
    void Take(const ClipVertex* vertices, size_t t, VertexWork* (&corners)[3]) {
        int now[3];
        uint64_t keys[3];
        uint32_t used = 0;
        for (int k = 0; k < 3; ++k) {
            const ClipVertex& in = vertices[t + k];
            std::memcpy(&keys[k], &in, sizeof keys[k]);
            now[k] = -1;
            for (int j = 0; j < 3; ++j) {
                if (last_[j] >= 0 && lastKeys_[j] == keys[k] &&
                    VertexKernels::SameBytes(vertices[t - 3 + size_t(j)], in)) {
                    now[k] = last_[j];
                    used |= 1u << last_[j];
                    break;
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (now[k] >= 0) {
                continue;
            }
            // An entry neither the last triangle nor this one uses.
            const int free = __builtin_ctz(~(lastUsed_ | used));
            used |= 1u << free;
            now[k] = free;
            VertexWork& out = work_[free];
            const ClipVertex& in = vertices[t + k];
            out.diffuse = in.diffuse;
            out.projected = false;
            out.outside = VertexKernels::ToClipSpace(in, transform_, tests_, out.point);
        }
        for (int k = 0; k < 3; ++k) {
            last_[k] = now[k];
            lastKeys_[k] = keys[k];
            corners[k] = &work_[now[k]];
        }
        lastUsed_ = used;
    }

private:
    const VertexKernels::PlaneTests tests_;
    const VertexKernels::VertexTransform transform_;
    // The last triangle's vertices are work_[last_[0..2]]; the other three
    // entries are free for the next triangle's new ones.
    VertexWork work_[6];
    int last_[3] = {-1, -1, -1};
    // Their first bytes (x and y as given), which a vertex must share to be one of them.
    uint64_t lastKeys_[3] = {};
    uint32_t lastUsed_ = 0;  // bit e: work_[e] is one of them
};

// A triangle on the screen: its own corners, or the polygon clipping left.
struct ScreenPolygon {
    const ScreenVertex* corners[kMaxPolygon];
    size_t count = 3;
    bool unclipped = true;  // the corners are the triangle's own, in its VertexWork
    ScreenVertex clipped[kMaxPolygon];
};

// Clipping and projection: false when nothing of the triangle is left on
// the screen (a corner not finite, all outside one of the viewport's
// planes, clipped away, or not projected).
inline bool ToScreen(VertexWork* const (&tv)[3], const ClipVolume& volume,
                     const VertexKernels::ScreenTransform& toScreen, ScreenPolygon& out) {
    const uint32_t anyOutside = tv[0]->outside | tv[1]->outside | tv[2]->outside;
    if ((anyOutside & kNotFinite) != 0 || (tv[0]->outside & tv[1]->outside & tv[2]->outside & kViewPlanes) != 0) {
        return false;
    }
    out.unclipped = (anyOutside & kClipPlanes) == 0;
    if (out.unclipped) {
        // Inside every plane: clipping would keep the triangle as it is.
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            VertexWork& w = *tv[k];
            if (!w.projected) {
                // z in [0, w] leaves only w == 0 to refuse
                w.onScreen = w.point.w > 0.0f && VertexKernels::Project(w.point, toScreen, w.screen);
                w.projected = true;
            }
            valid = valid && w.onScreen;
            out.corners[k] = &w.screen;
        }
        out.count = 3;
        return valid;
    }
    ClipPoint polygon[kMaxPolygon];  // clipping writes what it adds past the three
    polygon[0] = tv[0]->point;
    polygon[1] = tv[1]->point;
    polygon[2] = tv[2]->point;
    out.count = ClipPolygon(polygon, 3, volume.planes, kMaxClipPlanes);
    if (out.count < 3) {
        return false;
    }
    bool valid = true;
    for (size_t i = 0; i < out.count; ++i) {
        valid = valid && polygon[i].w > 0.0f && VertexKernels::Project(polygon[i], toScreen, out.clipped[i]);
        out.corners[i] = &out.clipped[i];
    }
    return valid;
}

// True when a triangle of this signed screen area faces away under `cull`.
bool Culled(Cull cull, int64_t area) {
    return (cull == Cull::CounterClockwise && area < 0) || (cull == Cull::Clockwise && area > 0);
}

// The pieces set up into the list with their triangle's state, two at a
// time where they can be: a triangle that is its one piece is held back to
// be set up with the next one, whose work then runs beside its own. It is
// set up alone when the next is not there to pair with, before a piece of
// another kind, or another state, is added.
class PieceSetUp {
public:
    PieceSetUp(const DrawState& draw, PieceList& out)
        : draw_(draw), out_(out), setUp_(SelectTriangleSetUp()), setUpTwo_(SelectTrianglePairSetUp()) {}

    // The state for the triangle's corners, made anew when it differs from the last one's.
    const TriangleState& StateFor(Corners corners, uint32_t diffuse) {
        if (!state_.known || state_.corners != corners || state_.diffuseIn != StateDiffuse(corners, diffuse)) {
            SetUpHeld();
            MakeTriangleState(draw_, corners, diffuse, state_);
            contextCurrent_ = false;
        }
        return state_;
    }

    // A triangle whose first vertex is t and whose corners are its own
    // VertexWork, which stays in place until the next triangle's is made.
    void Pair(size_t t, const TriangleToSetUp& triangle) {
        if (!held_) {
            held_ = true;
            heldAt_ = t;
            heldTriangle_ = triangle;
            return;
        }
        held_ = false;
        out_.pieces.emplace_back();
        out_.pieces.emplace_back();
        Piece* made = out_.pieces.data() + (out_.pieces.size() - 2);
        heldTriangle_.tri = &made[0].tri;
        TriangleToSetUp next = triangle;
        next.tri = &made[1].tri;
        const unsigned kept = setUpTwo_(heldTriangle_, next, draw_.scissor);
        if ((kept & 1u) != 0) {
            Finish(made[0]);
            if ((kept & 2u) != 0) {
                Finish(made[1]);
            } else {
                out_.pieces.pop_back();
            }
        } else if ((kept & 2u) != 0) {
            Finish(made[1]);
            made[0] = made[1];
            out_.pieces.pop_back();
        } else {
            out_.pieces.pop_back();
            out_.pieces.pop_back();
        }
    }

    // One piece, set up alone after the held triangle.
    void Add(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area, uint32_t diffuse) {
        SetUpHeld();
        SetUp(a, b, c, area, diffuse);
    }

    // Sets up the held triangle unless it is the one before triangle t,
    // whose corners' work stays in place while t's is made.
    void SetUpHeldUnlessBefore(size_t t) {
        if (held_ && heldAt_ + 3 != t) {
            SetUpHeld();
        }
    }

    void SetUpHeld() {
        if (held_) {
            held_ = false;
            SetUp(*heldTriangle_.a, *heldTriangle_.b, *heldTriangle_.c, heldTriangle_.area, heldTriangle_.diffuse);
        }
    }

private:
    void SetUp(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area, uint32_t diffuse) {
        // Set up in its place in the list: a piece is large to copy.
        Piece& made = out_.pieces.emplace_back();
        if (setUp_(a, b, c, area, state_.setUpVaries, diffuse, draw_.scissor, made.tri)) {
            Finish(made);
        } else {
            out_.pieces.pop_back();
        }
    }

    // What a piece takes from the triangle's state once it is set up.
    void Finish(Piece& made) {
        // Byte for byte: padding may only make equal contexts look different.
        if (!contextCurrent_) {
            if (out_.contexts.empty() ||
                std::memcmp(&out_.contexts.back(), &state_.ctx, sizeof state_.ctx) != 0) {
                out_.contexts.push_back(state_.ctx);
            }
            context_ = uint32_t(out_.contexts.size() - 1);
            contextCurrent_ = true;
        }
        made.context = context_;
        made.shader = state_.shader;
        made.pixels = state_.pixels;
        made.pairs = state_.pairs;
    }

    const DrawState& draw_;
    PieceList& out_;
    const TriangleSetUpFunction setUp_;
    const TrianglePairSetUpFunction setUpTwo_;
    TriangleState state_;
    // out_.contexts.back() is known to hold state_.ctx, and is out_.contexts[context_].
    bool contextCurrent_ = false;
    uint32_t context_ = 0;
    bool held_ = false;
    size_t heldAt_ = 0;  // its first vertex
    TriangleToSetUp heldTriangle_{};
};

}  // namespace

void MakePieces(const DrawState& draw, const ClipVertex* vertices, size_t vertexCount,
                const float (*clipFromModel)[4], PieceList& out) {
    VertexReuse reuse(draw.volume, clipFromModel);
    const VertexKernels::ScreenTransform toScreen(draw.viewport);
    PieceSetUp setUp(draw, out);
    for (size_t t = 0; t + 3 <= vertexCount; t += 3) {
        setUp.SetUpHeldUnlessBefore(t);  // before this triangle's vertices may take its work's place
        VertexWork* tv[3];
        reuse.Take(vertices, t, tv);
        ScreenPolygon polygon;
        if (!ToScreen(tv, draw.volume, toScreen, polygon)) {
            continue;
        }
        const ScreenVertex* const* screen = polygon.corners;
        // The winding of the whole polygon decides culling; a fan piece that
        // snapping turned the other way (a sliver) is dropped.
        int64_t area = 0;
        for (size_t i = 1; i + 1 < polygon.count; ++i) {
            area += SignedArea(*screen[0], *screen[i], *screen[i + 1]);
        }
        if (area == 0 || Culled(draw.cull, area)) {
            continue;
        }
        const uint32_t diffuse = tv[0]->diffuse;
        const uint32_t differ = (tv[1]->diffuse ^ diffuse) | (tv[2]->diffuse ^ diffuse);
        const Corners corners = differ == 0                  ? Corners::Same
                                : (differ & 0xFF000000u) == 0 ? Corners::ColourVaries
                                                              : Corners::AlphaVaries;
        const TriangleState& state = setUp.StateFor(corners, diffuse);
        if (!state.drawn) {
            continue;
        }
        const uint32_t setUpDiffuse = corners != Corners::Same ? diffuse : state.diffuse;
        if (polygon.count == 3 && polygon.unclipped) {
            // The usual case: the triangle is its one piece, its corners in `tv`.
            setUp.Pair(t, {screen[0], screen[1], screen[2], area, state.setUpVaries, setUpDiffuse, nullptr});
            continue;
        }
        if (polygon.count == 3) {
            setUp.Add(*screen[0], *screen[1], *screen[2], area, setUpDiffuse);
            continue;
        }
        for (size_t i = 1; i + 1 < polygon.count; ++i) {
            const int64_t piece = SignedArea(*screen[0], *screen[i], *screen[i + 1]);
            if (piece == 0 || (piece > 0) != (area > 0)) {
                continue;
            }
            setUp.Add(*screen[0], *screen[i], *screen[i + 1], piece, setUpDiffuse);
        }
    }
    setUp.SetUpHeld();
}

}  // namespace raster

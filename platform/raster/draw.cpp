// A draw's front: its states made into a shading context, and each
// triangle clipped, projected, culled and set up.
#include "draw.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <emmintrin.h>
#endif

#include "pixel_ops.h"

namespace raster {
namespace {

bool IsUsableTexture(const Texture* texture) {
    return texture != nullptr && texture->levels != nullptr && texture->levelCount >= 1 &&
           texture->levels[0].texels != nullptr && texture->levels[0].width > 0 &&
           texture->levels[0].height > 0;
}

void AddArg(Operand& operand, StageArg arg, uint32_t lanes) {
    if (arg == StageArg::Texture) {
        operand.tex |= lanes;
    } else {  // Diffuse, or Current, which at stage 0 is the diffuse colour
        operand.diff |= lanes;
    }
}

// The operation's two operands for the channels in `lanes`.
void AddOp(Operand& first, Operand& second, StageOp op, StageArg arg1, StageArg arg2,
           uint32_t lanes) {
    switch (op) {
        case StageOp::Disable:
            first.diff |= lanes;
            second.white |= lanes;
            break;
        case StageOp::SelectArg1:
            AddArg(first, arg1, lanes);
            second.white |= lanes;
            break;
        case StageOp::SelectArg2:
            AddArg(first, arg2, lanes);
            second.white |= lanes;
            break;
        case StageOp::Modulate:
            AddArg(first, arg1, lanes);
            AddArg(second, arg2, lanes);
            break;
    }
}

bool ReadsTexture(StageOp op, StageArg arg1, StageArg arg2) {
    switch (op) {
        case StageOp::Disable:
            return false;
        case StageOp::SelectArg1:
            return arg1 == StageArg::Texture;
        case StageOp::SelectArg2:
            return arg2 == StageArg::Texture;
        case StageOp::Modulate:
            return arg1 == StageArg::Texture || arg2 == StageArg::Texture;
    }
    return false;
}

// Factor = (As & and) ^ xor.
void FactorMasks(BlendFactor factor, uint32_t& andMask, uint32_t& xorMask) {
    andMask = (factor == BlendFactor::SrcAlpha || factor == BlendFactor::InvSrcAlpha) ? 0xFFu : 0u;
    xorMask = (factor == BlendFactor::One || factor == BlendFactor::InvSrcAlpha) ? 0xFFu : 0u;
}

constexpr uint32_t kColourLanes = 0x00FFFFFFu;
constexpr uint32_t kAlphaLane = 0xFF000000u;

// The alpha the stage gives at every pixel when it is the same at all of
// them, or -1: the texel's alpha is known when the texture is opaque, the
// diffuse alpha when the corners' alphas are equal.
int ConstantAlpha(const Operand& first, const Operand& second, bool modulate, bool texelOpaque,
                  bool alphaVaries, uint32_t diffuse) {
    auto alphaOf = [&](const Operand& o) {
        uint32_t a = 0;
        if ((o.tex & kAlphaLane) != 0) {
            if (!texelOpaque) return -1;
            a |= 255;
        }
        if ((o.diff & kAlphaLane) != 0) {
            if (alphaVaries) return -1;
            a |= diffuse >> 24;
        }
        if ((o.white & kAlphaLane) != 0) a |= 255;
        return int(a);
    };
    const int a1 = alphaOf(first);
    if (a1 < 0 || !modulate) return a1;
    const int a2 = alphaOf(second);
    return a2 < 0 ? -1 : int(Div255(uint32_t(a1 * a2)));
}

// Only a nearer-or-equal test can fail a whole block whose bound is known,
// and with writes and no alpha test it leaves a block it covers no deeper
// than the triangle. Writes under any other test may deepen a block.
DepthBounds UseOfDepthBounds(const ShadeContext& ctx, const ShaderKey& key) {
    if (ctx.depthBlockMax == nullptr || key.depth == DepthMode::Off) {
        return DepthBounds::Off;
    }
    const bool write = key.depth == DepthMode::TestWrite;
    switch (ctx.depthFunc) {
        case Compare::Less:
        case Compare::LessEqual:
            return write && !key.alphaTest ? DepthBounds::RejectAndLower : DepthBounds::Reject;
        case Compare::Equal:
            return DepthBounds::Reject;  // a write keeps the value there
        case Compare::Never:
            return DepthBounds::Off;
        default:
            return write ? DepthBounds::Raise : DepthBounds::Off;
    }
}

ClipVolume MakeClipVolume(const Viewport& vp);

}  // namespace

DrawState MakeDrawState(const Target& target, const PipelineState& state) {
    DrawState draw;
    const ColourBuffer& colour = target.colour;
    const Viewport& vp = target.viewport;
    if (colour.pixels == nullptr || colour.width <= 0 || colour.height <= 0 || vp.width <= 0 ||
        vp.height <= 0) {
        return draw;
    }
    ShadeContext& ctx = draw.ctx;
    ShaderKey& key = draw.key;
    Rect& scissor = draw.scissor;
    scissor = {std::max(vp.x, 0), std::max(vp.y, 0), std::min(vp.x + vp.width, colour.width),
               std::min(vp.y + vp.height, colour.height)};
    ctx.colour = colour.pixels;
    ctx.colourPitch = colour.pitch;
    ctx.wholeRowsBefore = colour.width - kBlockSize + 1;
    ctx.wholeColumnsAbove = colour.height - kBlockSize + 1;

    const DepthBuffer& depth = target.depth;
    if (state.depthTest && depth.values != nullptr) {
        scissor.right = std::min(scissor.right, depth.width);
        scissor.bottom = std::min(scissor.bottom, depth.height);
        ctx.depth = depth.values;
        ctx.depthPitch = depth.pitch;
        ctx.depthFunc = state.depthFunc;
        ctx.depthBlockMax = depth.blockMax;
        ctx.depthBlockPitch = DepthBlockColumns(depth.width);
        ctx.wholeRowsBefore = std::min(ctx.wholeRowsBefore, depth.width - kBlockSize + 1);
        ctx.wholeColumnsAbove = std::min(ctx.wholeColumnsAbove, depth.height - kBlockSize + 1);
        key.depth = state.depthWrite ? DepthMode::TestWrite : DepthMode::Test;
        ctx.depthWrite = state.depthWrite;
    }
    if (scissor.left >= scissor.right || scissor.top >= scissor.bottom) {
        return draw;
    }

    // A stage that reads a missing texture is off, and so is one whose colour
    // operation is disabled: the output is then the diffuse colour.
    const bool readsTexture =
        ReadsTexture(state.colourOp, state.colourArg1, state.colourArg2) ||
        ReadsTexture(state.alphaOp, state.alphaArg1, state.alphaArg2);
    const bool stageOn = state.colourOp != StageOp::Disable &&
                         (!readsTexture || IsUsableTexture(state.texture));
    if (stageOn) {
        AddOp(draw.first, draw.second, state.colourOp, state.colourArg1, state.colourArg2,
              kColourLanes);
        AddOp(draw.first, draw.second, state.alphaOp, state.alphaArg1, state.alphaArg2, kAlphaLane);
    } else {
        AddOp(draw.first, draw.second, StageOp::Disable, StageArg::Diffuse, StageArg::Diffuse,
              kColourLanes | kAlphaLane);
    }
    if (stageOn && readsTexture) {
        const Texture& texture = *state.texture;
        const TextureLevel& level = texture.levels[0];  // no mip filter: level 0 only
        ctx.texels = level.texels;
        ctx.texWidth = level.width;
        ctx.texHeight = level.height;
        ctx.texAlphaOr = texture.ignoreAlpha ? 0xFF000000u : 0u;
        draw.texelOpaque = texture.ignoreAlpha || texture.opaque;
        ctx.wrapU = state.addressU == Address::Wrap;
        ctx.wrapV = state.addressV == Address::Wrap;
        const bool magLinear = state.magFilter == Filter::Linear;
        const bool minLinear = state.minFilter == Filter::Linear;
        ctx.magLinear = magLinear;
        key.texture = magLinear != minLinear ? TextureMode::PerPixel
                      : magLinear            ? TextureMode::Linear
                                             : TextureMode::Point;
        auto pow2 = [](int n) { return (n & (n - 1)) == 0; };
        key.fastWrap = ctx.wrapU && ctx.wrapV && pow2(level.width) && pow2(level.height);
        while ((1 << ctx.texShift) < level.width) {
            ++ctx.texShift;
        }
    }

    if (state.alphaTest && state.alphaFunc != Compare::Always) {
        key.alphaTest = true;
        ctx.alphaFunc = state.alphaFunc;
        ctx.alphaRef = state.alphaRef;
    }
    if (state.blend && !(state.srcBlend == BlendFactor::One && state.dstBlend == BlendFactor::Zero)) {
        key.blend = true;
        FactorMasks(state.srcBlend, ctx.srcAnd, ctx.srcXor);
        FactorMasks(state.dstBlend, ctx.dstAnd, ctx.dstXor);
        const bool srcZero = state.srcBlend == BlendFactor::Zero;
        const bool dstZero = state.dstBlend == BlendFactor::Zero;
        const bool complementary =
            (state.srcBlend == BlendFactor::SrcAlpha && state.dstBlend == BlendFactor::InvSrcAlpha) ||
            (state.srcBlend == BlendFactor::InvSrcAlpha && state.dstBlend == BlendFactor::SrcAlpha);
        ctx.blendInLanes = srcZero || dstZero || complementary;
    }
    draw.viewport = vp;
    draw.volume = MakeClipVolume(vp);
    draw.cull = state.cull;
    draw.drawable = true;
    return draw;
}

namespace {

#if !defined(__SSE2__) || defined(RASTER_PORTABLE)
bool IsFinite(const ClipVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w) &&
           std::isfinite(v.u) && std::isfinite(v.v);
}

ClipPoint ToClipPoint(const ClipVertex& v) {
    ClipPoint p;
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
    p.w = v.w;
    for (int i = 0; i < 4; ++i) {
        p.colour[i] = float((v.diffuse >> (8 * i)) & 0xFFu);
    }
    p.u = v.u;
    p.v = v.v;
    return p;
}
#endif

ClipVolume MakeClipVolume(const Viewport& vp) {
    const float halfW = float(vp.width) * 0.5f, halfH = float(vp.height) * 0.5f;
    const float limit = kGuardBand - 2.0f * kBlockSize;  // room for rounding
    // x' = X + (1 + x/w) W/2 within +-limit, and likewise y' = Y + (1 - y/w) H/2.
    const float xMin = (-limit - float(vp.x)) / halfW - 1.0f;
    const float xMax = (limit - float(vp.x)) / halfW - 1.0f;
    const float yMin = 1.0f - (limit - float(vp.y)) / halfH;
    const float yMax = 1.0f + (limit + float(vp.y)) / halfH;
    ClipVolume volume{
        {{0, 0, 1, 0},      // near: z >= 0
         {0, 0, -1, 1},     // far: z <= w
         {1, 0, 0, -xMin},  // x >= xMin w
         {-1, 0, 0, xMax},  // x <= xMax w
         {0, 1, 0, -yMin},
         {0, -1, 0, yMax}},
        {{0, 0, 1, 0}, {0, 0, -1, 1}, {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}}};
    return volume;
}

// The viewport's transform, its values worked out once for a draw.
struct ScreenTransform {
    explicit ScreenTransform(const Viewport& vp)
        : halfW(float(vp.width) * 0.5f), halfH(float(vp.height) * 0.5f), x(float(vp.x)), y(float(vp.y)),
          minZ(vp.minZ), rangeZ(vp.maxZ - vp.minZ) {
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
        const float bound = kGuardBand * kSubPixels;
        offset = _mm_setr_ps(x, y, 0.0f, 0.0f);
        half = _mm_setr_ps(halfW, halfH, 0.0f, 0.0f);
        one = _mm_set1_ps(1.0f);
        subPixels = _mm_set1_ps(float(kSubPixels));
        lowest = _mm_set1_ps(-bound);
        highest = _mm_set1_ps(bound);
        halfSubPixel = _mm_set1_ps(0.5f);
#endif
    }
    float halfW, halfH, x, y, minZ, rangeZ;
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // The same values in lanes, made once for the draw's vertices.
    __m128 offset, half;  // x and y, halfW and halfH, then zeros
    __m128 one, subPixels, lowest, highest, halfSubPixel;
#endif
};

// False when finite inputs overflowed on the way (a w so small that 1/w is
// infinite, clipping at the largest floats): such a point has no place on
// the screen, and its NaNs must not reach the integer set-up.
bool Project(const ClipPoint& p, const ScreenTransform& vp, ScreenVertex& s) {
    const float invW = 1.0f / p.w;
    const float z = vp.minZ + (p.z * invW) * vp.rangeZ;
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // x and y in two lanes: sx = X + (1 + x invW) W/2 and sy = Y + (1 - y
    // invW) H/2, the second as 1 + (-y) invW, which is the same value. The
    // nearest sub-pixel then by the clamp, a half added and the truncation
    // made a floor: one less where it rounded a negative value up.
    static_assert(offsetof(ScreenVertex, y) == offsetof(ScreenVertex, x) + sizeof(int32_t), "x and y in a row");
    const __m128 xy = _mm_setr_ps(p.x, -p.y, 0.0f, 0.0f);
    const __m128 screen =
        _mm_add_ps(vp.offset, _mm_mul_ps(_mm_add_ps(vp.one, _mm_mul_ps(xy, _mm_set1_ps(invW))), vp.half));
    if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_mul_ps(screen, _mm_setzero_ps()), _mm_setzero_ps())) & 3) != 3) {
        return false;
    }
    const __m128 near =
        _mm_add_ps(_mm_min_ps(_mm_max_ps(_mm_mul_ps(screen, vp.subPixels), vp.lowest), vp.highest), vp.halfSubPixel);
    const __m128i truncated = _mm_cvttps_epi32(near);
    const __m128i floor = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), near)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&s.x), floor);
#else
    const float bound = kGuardBand * kSubPixels;
    const float sx = vp.x + (1.0f + p.x * invW) * vp.halfW;
    const float sy = vp.y + (1.0f - p.y * invW) * vp.halfH;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    // Round to the nearest sub-pixel; the clamp only guards against rounding past the band.
    s.x = int32_t(std::floor(std::clamp(sx * kSubPixels, -bound, bound) + 0.5f));
    s.y = int32_t(std::floor(std::clamp(sy * kSubPixels, -bound, bound) + 0.5f));
#endif
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // The same products four at a time (q as invW * 1, which is invW); a
    // value is finite where it times zero is zero.
    static_assert(offsetof(ScreenVertex, colourQ) == offsetof(ScreenVertex, depth) + 4 * sizeof(float),
                  "depth, q, u, v and the colour follow each other");
    const __m128 scale = _mm_set1_ps(invW);
    const __m128 values = _mm_mul_ps(_mm_setr_ps(z, 1.0f, p.u, p.v), _mm_move_ss(scale, _mm_set_ss(65535.0f)));
    const __m128 colour = _mm_mul_ps(_mm_loadu_ps(p.colour), scale);
    _mm_storeu_ps(&s.depth, values);
    _mm_storeu_ps(s.colourQ, colour);
    const __m128 zero = _mm_setzero_ps();
    const __m128 finite = _mm_and_ps(_mm_cmpeq_ps(_mm_mul_ps(values, zero), zero),
                                     _mm_cmpeq_ps(_mm_mul_ps(colour, zero), zero));
    return _mm_movemask_ps(finite) == 0xF;
#else
    s.depth = z * 65535.0f;
    s.q = invW;
    s.uq = p.u * invW;
    s.vq = p.v * invW;
    bool finite = std::isfinite(s.depth) && std::isfinite(s.q) && std::isfinite(s.uq) &&
                  std::isfinite(s.vq);
    for (int i = 0; i < 4; ++i) {
        s.colourQ[i] = p.colour[i] * invW;
        finite = finite && std::isfinite(s.colourQ[i]);
    }
    return finite;
#endif
}

// True when a triangle of this signed screen area faces away under `cull`.
bool Culled(Cull cull, int64_t area) {
    return (cull == Cull::CounterClockwise && area < 0) || (cull == Cull::Clockwise && area > 0);
}

}  // namespace

namespace {

constexpr uint32_t kNotFinite = 1u << 31;
static_assert(2 * kMaxClipPlanes < 31, "the planes' bits lie below kNotFinite");

// One vertex of the triangles being set up, with what is worked out from it
// alone: the same bytes give the same results, so a vertex the previous
// triangle shared (the neighbours of a mesh) is taken from there.
struct VertexWork {
    uint32_t diffuse;  // as given
    ClipPoint point;  // in clip space, when finite
    ScreenVertex screen;
    // Bit p: behind view plane p; bit kMaxClipPlanes + p: behind clip plane
    // p; kNotFinite: a value in clip space is not finite, the rest unknown.
    uint32_t outside = 0;
    bool projected = false;  // `screen` and `onScreen` are known
    bool onScreen = false;   // w > 0, and Project succeeded
};

// The vertices' bytes are the same.
inline bool SameBytes(const ClipVertex& a, const ClipVertex& b) {
    static_assert(sizeof(ClipVertex) == 28, "seven 32-bit fields");
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // Bytes 0 to 15 and 12 to 27.
    const char* pa = reinterpret_cast<const char*>(&a);
    const char* pb = reinterpret_cast<const char*>(&b);
    const __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)));
    const __m128i high = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 12)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 12)));
    return _mm_movemask_epi8(_mm_and_si128(low, high)) == 0xFFFF;
#else
    return std::memcmp(&a, &b, sizeof a) == 0;
#endif
}

// The plane tests of every vertex: the viewport's planes, then the clip
// volume's, bit n for plane n. With SSE2, four planes a time, each lane
// with the scalar Distance's operations in its order.
struct PlaneTests {
    explicit PlaneTests(const ClipVolume& volume) {
        for (size_t p = 0; p < kMaxClipPlanes; ++p) {
            all[p] = volume.view[p];
            all[kMaxClipPlanes + p] = volume.planes[p];
        }
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
        for (int g = 0; g < kGroups; ++g) {
            const ClipPlane* q = all + 4 * g;
            a[g] = _mm_setr_ps(q[0].a, q[1].a, q[2].a, q[3].a);
            b[g] = _mm_setr_ps(q[0].b, q[1].b, q[2].b, q[3].b);
            c[g] = _mm_setr_ps(q[0].c, q[1].c, q[2].c, q[3].c);
            d[g] = _mm_setr_ps(q[0].d, q[1].d, q[2].d, q[3].d);
        }
#endif
    }

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // `position` holds x, y, z and w.
    uint32_t Outside(__m128 position) const {
        uint32_t outside = 0;
        const __m128 x = _mm_shuffle_ps(position, position, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(position, position, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(position, position, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 w = _mm_shuffle_ps(position, position, _MM_SHUFFLE(3, 3, 3, 3));
        for (int g = 0; g < kGroups; ++g) {
            const __m128 distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[g], x), _mm_mul_ps(b[g], y)), _mm_mul_ps(c[g], z)),
                _mm_mul_ps(d[g], w));
            outside |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(distance, _mm_setzero_ps()))) << (4 * g);
        }
        return outside;
    }
#else
    uint32_t Outside(const ClipPoint& v) const {
        uint32_t outside = 0;
        for (size_t p = 0; p < 2 * kMaxClipPlanes; ++p) {
            outside |= uint32_t(Distance(all[p], v) < 0) << p;
        }
        return outside;
    }
#endif

    static constexpr int kGroups = int(2 * kMaxClipPlanes) / 4;
    static_assert(2 * kMaxClipPlanes % 4 == 0, "whole groups of four planes");
    ClipPlane all[2 * kMaxClipPlanes];
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    __m128 a[kGroups], b[kGroups], c[kGroups], d[kGroups];
#endif
};

// The model-to-clip transform's rows, or none: positions already in clip space.
struct VertexTransform {
    explicit VertexTransform(const float (*m)[4]) : m(m) {
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
        for (int i = 0; i < 4; ++i) {
            rows[i] = m != nullptr ? _mm_loadu_ps(m[i]) : _mm_setzero_ps();
        }
#endif
    }
    const float (*m)[4];
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    __m128 rows[4];
#endif
};

void MakeVertex(const ClipVertex& in, const VertexTransform& transform, const PlaneTests& tests, VertexWork& out) {
    out.diffuse = in.diffuse;
    out.projected = false;
    out.outside = 0;
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // The scalar form's operations four lanes at a time: x' = x m00 + y m10
    // + z m20 + m30 in lane 0, y' in lane 1, and so on; a value is finite
    // where it times zero is zero.
    static_assert(offsetof(ClipVertex, w) == 3 * sizeof(float) && offsetof(ClipVertex, v) == 6 * sizeof(float),
                  "x, y, z, w, the diffuse, u and v");
    __m128 position = _mm_loadu_ps(&in.x);
    if (transform.m != nullptr) {
        const __m128 x = _mm_shuffle_ps(position, position, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(position, position, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(position, position, _MM_SHUFFLE(2, 2, 2, 2));
        position = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, transform.rows[0]), _mm_mul_ps(y, transform.rows[1])),
                                         _mm_mul_ps(z, transform.rows[2])),
                              transform.rows[3]);
    }
    const __m128 uv = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&in.u)));  // u, v, 0, 0
    const __m128 zero = _mm_setzero_ps();
    const __m128 finite = _mm_and_ps(_mm_cmpeq_ps(_mm_mul_ps(position, zero), zero),
                                     _mm_cmpeq_ps(_mm_mul_ps(_mm_movelh_ps(uv, uv), zero), zero));
    if (_mm_movemask_ps(finite) != 0xF) {
        out.outside = kNotFinite;
        return;
    }
    // The diffuse's bytes b, g, r, a as floats.
    const __m128i bytes = _mm_cvtsi32_si128(int32_t(in.diffuse));
    const __m128i channels = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
    static_assert(offsetof(ClipPoint, colour) == 4 * sizeof(float) && offsetof(ClipPoint, u) == 8 * sizeof(float),
                  "x, y, z, w, the colour, u and v");
    _mm_storeu_ps(&out.point.x, position);
    _mm_storeu_ps(out.point.colour, _mm_cvtepi32_ps(channels));
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.point.u), uv);
    out.outside = tests.Outside(position);
#else
    ClipVertex v = in;
    if (const float (*m)[4] = transform.m; m != nullptr) {
        const float x = v.x, y = v.y, z = v.z;
        v.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        v.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        v.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
        v.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    }
    if (!IsFinite(v)) {
        out.outside = kNotFinite;
        return;
    }
    out.point = ToClipPoint(v);
    out.outside = tests.Outside(out.point);
#endif
}

// How a triangle's corners' diffuse colours differ: not at all, in colour
// alone (one alpha), or in alpha too.
enum class Corners : uint8_t { Same, ColourVaries, AlphaVaries };

// What a triangle's diffuse colours make of the draw's state: the same for
// every triangle whose diffuse varies, for those of one alpha whose colour
// varies, and for those of one constant diffuse.
struct TriangleState {
    bool known = false;
    Corners corners = Corners::Same;
    uint32_t diffuseIn = 0;  // the constant diffuse it was made for, or the alpha (as 0xAA000000)
    bool drawn = false;      // false: the alpha test fails everywhere
    uint32_t diffuse = 0;    // what the set-up takes, when the diffuse is constant
    bool setUpVaries = false;  // the set-up's planes of colour are needed
    ShadeContext ctx{};
    BlockShader shader = nullptr;
    PixelShader pixels = nullptr;
    PixelPairShader pairs = nullptr;
};

// The part of the corners' first diffuse that a state of `corners` is made for.
uint32_t StateDiffuse(Corners corners, uint32_t diffuse) {
    return corners == Corners::Same ? diffuse : corners == Corners::ColourVaries ? diffuse & kAlphaLane : 0;
}

void MakeTriangleState(const DrawState& draw, Corners corners, uint32_t diffuse, TriangleState& state) {
    const bool diffuseVaries = corners != Corners::Same;
    state.known = true;
    state.corners = corners;
    state.diffuseIn = StateDiffuse(corners, diffuse);
    state.drawn = false;
    ShaderKey key = draw.key;
    ShadeContext& ctx = state.ctx;
    ctx = draw.ctx;
    Operand first = draw.first, second = draw.second;
    // The diffuse's channels that are 255 at every pixel are folded in:
    // white is a no-op for modulate.
    const uint32_t sameLanes = corners == Corners::Same ? ~0u : corners == Corners::ColourVaries ? kAlphaLane : 0u;
    uint32_t whiteLanes = 0;
    for (int lane = 0; lane < 32; lane += 8) {
        whiteLanes |= ((diffuse & sameLanes) >> lane & 0xFFu) == 0xFFu ? 0xFFu << lane : 0u;
    }
    first.white |= first.diff & whiteLanes;
    first.diff &= ~whiteLanes;
    second.white |= second.diff & whiteLanes;
    second.diff &= ~whiteLanes;
    // An alpha known before shading settles the alpha test and may turn
    // the blend into a plain write: the same pixels, less work.
    const bool modulate = second.white != 0xFFFFFFFFu;
    const int alpha =
        ConstantAlpha(first, second, modulate, draw.texelOpaque, corners == Corners::AlphaVaries, diffuse);
    const uint32_t known = alpha >= 0 ? uint32_t(alpha) << 24 : 0u;
    if (alpha >= 0 && (second.white & kAlphaLane) == 0) {
        // And it is taken as it is rather than modulated at every pixel:
        // from a constant diffuse's alpha, or as the first operand's fixed
        // part where the colours differ.
        first.tex &= ~kAlphaLane;
        second.tex &= ~kAlphaLane;
        second.diff &= ~kAlphaLane;
        second.white |= kAlphaLane;
        if (!diffuseVaries) {
            diffuse = (diffuse & kColourLanes) | known;
            first.white &= ~kAlphaLane;
            first.diff |= kAlphaLane;
        } else {
            first.diff &= ~kAlphaLane;
            first.white = (first.white & kColourLanes) | known;
        }
    } else if (alpha >= 0 && diffuseVaries && (first.diff & kAlphaLane) != 0) {
        // The alpha of corners whose colours differ, selected: fixed too.
        first.diff &= ~kAlphaLane;
        first.white |= known;
    }
    state.diffuse = diffuse;
    ctx.tex1 = first.tex;
    ctx.diff1 = first.diff;
    ctx.white1 = first.white;
    ctx.tex2 = second.tex;
    ctx.diff2 = second.diff;
    ctx.white2 = second.white;
    key.diffuseVaries = diffuseVaries && ((first.diff | second.diff) != 0);
    ctx.modulate = second.white != 0xFFFFFFFFu;  // the folds above may have made it white
    state.setUpVaries = key.diffuseVaries;
    if (alpha >= 0 && key.alphaTest) {
        if (!ComparePasses(ctx.alphaFunc, uint32_t(alpha), ctx.alphaRef)) {
            return;  // no pixel passes: neither colour nor depth is written
        }
        key.alphaTest = false;
    }
    if (alpha >= 0 && key.blend) {
        const uint32_t fs = (uint32_t(alpha) & ctx.srcAnd) ^ ctx.srcXor;
        const uint32_t fd = (uint32_t(alpha) & ctx.dstAnd) ^ ctx.dstXor;
        key.blend = !(fs == 255 && fd == 0);
        ctx.fixedFactors = true;
        ctx.fixedSrc = fs;
        ctx.fixedDst = fd;
    }
    ctx.alphaTest = key.alphaTest;
    ctx.fastWrap = key.fastWrap;
    ctx.depthBounds = UseOfDepthBounds(ctx, key);
    state.shader = SelectShader(key);
    state.pixels = SelectPixelShader(key);
    state.pairs = SelectPixelPairShader(key);
    state.drawn = true;
}

}  // namespace

void MakePieces(const DrawState& draw, const ClipVertex* vertices, size_t vertexCount,
                    const float (*m)[4], PieceList& out) {
    const ClipVolume& volume = draw.volume;
    const PlaneTests tests(volume);
    const VertexTransform transform(m);
    const ScreenTransform toScreen(draw.viewport);
    const TriangleSetUpFunction setUp = SelectTriangleSetUp();
    const TrianglePairSetUpFunction setUpTwo = SelectTrianglePairSetUp();
    constexpr uint32_t kViewPlanes = (1u << kMaxClipPlanes) - 1;
    constexpr uint32_t kClipPlanes = kViewPlanes << kMaxClipPlanes;
    // The previous triangle's vertices (the three given before this
    // triangle's) are work[last[0..2]]; the other three entries are free for
    // the next triangle's new ones.
    VertexWork work[6];
    int last[3] = {-1, -1, -1};
    // Their first bytes (x and y as given), which a vertex must share to be one of them.
    uint64_t lastKeys[3] = {};
    uint32_t lastUsed = 0;  // bit e: work[e] is one of them
    TriangleState state;
    // out.contexts.back() is known to hold state.ctx, and is out.contexts[context].
    bool contextCurrent = false;
    uint32_t context = 0;
    // What a piece takes from the triangle's state once it is set up.
    auto finish = [&](Piece& made) {
        // Byte for byte: padding may only make equal contexts look different.
        if (!contextCurrent) {
            if (out.contexts.empty() || std::memcmp(&out.contexts.back(), &state.ctx, sizeof state.ctx) != 0) {
                out.contexts.push_back(state.ctx);
            }
            context = uint32_t(out.contexts.size() - 1);
            contextCurrent = true;
        }
        made.context = context;
        made.shader = state.shader;
        made.pixels = state.pixels;
        made.pairs = state.pairs;
    };
    auto add = [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t piece,
                   uint32_t setUpDiffuse) {
        // Set up in its place in the batch: a piece is large to copy.
        Piece& made = out.pieces.emplace_back();
        if (setUp(a, b, c, piece, state.setUpVaries, setUpDiffuse, draw.scissor, made.tri)) {
            finish(made);
        } else {
            out.pieces.pop_back();
        }
    };
    // A triangle of the state now, held back to be set up with the next
    // one, whose work may then run beside its own. Its corners are the
    // work of the triangle before the next one (which keeps them), and it
    // is set up alone when the next is not there to pair with, before a
    // piece of another kind, or another state, is added.
    bool held = false;
    size_t heldAt = 0;  // its first vertex
    TriangleToSetUp heldTriangle{};
    auto setUpHeld = [&] {
        if (held) {
            held = false;
            add(*heldTriangle.a, *heldTriangle.b, *heldTriangle.c, heldTriangle.area, heldTriangle.diffuse);
        }
    };
    for (size_t t = 0; t + 3 <= vertexCount; t += 3) {
        if (held && heldAt + 3 != t) {
            setUpHeld();  // before this triangle's vertices may take its work's place
        }
        int now[3];
        uint64_t keys[3];
        uint32_t used = 0;
        for (int k = 0; k < 3; ++k) {
            const ClipVertex& in = vertices[t + k];
            std::memcpy(&keys[k], &in, sizeof keys[k]);
            now[k] = -1;
            for (int j = 0; j < 3; ++j) {
                if (last[j] >= 0 && lastKeys[j] == keys[k] && SameBytes(vertices[t - 3 + size_t(j)], in)) {
                    now[k] = last[j];
                    used |= 1u << last[j];
                    break;
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (now[k] >= 0) {
                continue;
            }
            // An entry neither the last triangle nor this one uses.
            const int free = __builtin_ctz(~(lastUsed | used));
            used |= 1u << free;
            now[k] = free;
            MakeVertex(vertices[t + k], transform, tests, work[free]);
        }
        for (int k = 0; k < 3; ++k) {
            last[k] = now[k];
            lastKeys[k] = keys[k];
        }
        lastUsed = used;
        VertexWork* tv[3] = {&work[now[0]], &work[now[1]], &work[now[2]]};
        const uint32_t anyOutside = tv[0]->outside | tv[1]->outside | tv[2]->outside;
        if ((anyOutside & kNotFinite) != 0 || (tv[0]->outside & tv[1]->outside & tv[2]->outside & kViewPlanes) != 0) {
            continue;  // not finite, or wholly outside one of the viewport's planes
        }
        ScreenVertex clipped[kMaxPolygon];
        const ScreenVertex* screen[kMaxPolygon];
        size_t count = 3;
        const bool unclipped = (anyOutside & kClipPlanes) == 0;
        if (unclipped) {
            // Inside every plane: clipping would keep the triangle as it is.
            bool valid = true;
            for (int k = 0; k < 3; ++k) {
                VertexWork& w = *tv[k];
                if (!w.projected) {
                    // z in [0, w] leaves only w == 0 to refuse
                    w.onScreen = w.point.w > 0.0f && Project(w.point, toScreen, w.screen);
                    w.projected = true;
                }
                valid = valid && w.onScreen;
                screen[k] = &w.screen;
            }
            if (!valid) {
                continue;
            }
        } else {
            ClipPoint polygon[kMaxPolygon];  // clipping writes what it adds past the three
            polygon[0] = tv[0]->point;
            polygon[1] = tv[1]->point;
            polygon[2] = tv[2]->point;
            count = ClipPolygon(polygon, 3, volume.planes, kMaxClipPlanes);
            if (count < 3) {
                continue;
            }
            bool valid = true;
            for (size_t i = 0; i < count; ++i) {
                valid = valid && polygon[i].w > 0.0f && Project(polygon[i], toScreen, clipped[i]);
                screen[i] = &clipped[i];
            }
            if (!valid) {
                continue;
            }
        }
        // The winding of the whole polygon decides culling; a fan piece that
        // snapping turned the other way (a sliver) is dropped.
        int64_t area = 0;
        for (size_t i = 1; i + 1 < count; ++i) {
            area += SignedArea(*screen[0], *screen[i], *screen[i + 1]);
        }
        if (area == 0 || Culled(draw.cull, area)) {
            continue;
        }
        const uint32_t diffuse = tv[0]->diffuse;
        const uint32_t differ = (tv[1]->diffuse ^ diffuse) | (tv[2]->diffuse ^ diffuse);
        const Corners corners = differ == 0                  ? Corners::Same
                                : (differ & kAlphaLane) == 0 ? Corners::ColourVaries
                                                             : Corners::AlphaVaries;
        const bool diffuseVaries = corners != Corners::Same;
        if (!state.known || state.corners != corners || state.diffuseIn != StateDiffuse(corners, diffuse)) {
            setUpHeld();
            MakeTriangleState(draw, corners, diffuse, state);
            contextCurrent = false;
        }
        if (!state.drawn) {
            continue;
        }
        const uint32_t setUpDiffuse = diffuseVaries ? diffuse : state.diffuse;
        if (count == 3 && unclipped) {
            // The usual case: the triangle is its one piece, its corners in `work`.
            const TriangleToSetUp triangle{screen[0], screen[1], screen[2], area, state.setUpVaries, setUpDiffuse,
                                           nullptr};
            if (!held) {
                held = true;
                heldAt = t;
                heldTriangle = triangle;
                continue;
            }
            held = false;
            out.pieces.emplace_back();
            out.pieces.emplace_back();
            Piece* made = out.pieces.data() + (out.pieces.size() - 2);
            heldTriangle.tri = &made[0].tri;
            TriangleToSetUp next = triangle;
            next.tri = &made[1].tri;
            const unsigned kept = setUpTwo(heldTriangle, next, draw.scissor);
            if ((kept & 1u) != 0) {
                finish(made[0]);
                if ((kept & 2u) != 0) {
                    finish(made[1]);
                } else {
                    out.pieces.pop_back();
                }
            } else if ((kept & 2u) != 0) {
                finish(made[1]);
                made[0] = made[1];
                out.pieces.pop_back();
            } else {
                out.pieces.pop_back();
                out.pieces.pop_back();
            }
            continue;
        }
        setUpHeld();
        if (count == 3) {
            add(*screen[0], *screen[1], *screen[2], area, setUpDiffuse);
            continue;
        }
        for (size_t i = 1; i + 1 < count; ++i) {
            const int64_t piece = SignedArea(*screen[0], *screen[i], *screen[i + 1]);
            if (piece == 0 || (piece > 0) != (area > 0)) {
                continue;
            }
            add(*screen[0], *screen[i], *screen[i + 1], piece, setUpDiffuse);
        }
    }
    setUpHeld();
}

}  // namespace raster

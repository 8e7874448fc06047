// A draw's state: its states made into a shading context and clip volume
// once, and what each kind of triangle's diffuse colours make of it.
#include <algorithm>
#include <cstdint>

#include "draw.h"
#include "pixel_ops.h"
#include "triangle_state.h"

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

}  // namespace raster

// The reference renderer's inputs and outputs: plain structs that mirror the
// Direct3D 9 vertex formats and states, so that a test can feed one scene to
// the device and to the reference. Enum values are those of the Direct3D
// enums they stand for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reference {

// FVF XYZ | DIFFUSE | TEX1: a position before world, view and projection.
struct Vertex {
    float x, y, z;
    uint32_t diffuse;  // D3DCOLOR 0xAARRGGBB
    float u, v;
};

// FVF XYZRHW | DIFFUSE | TEX1: x and y in pixels, z the depth (0 to 1),
// rhw = 1 / w. Never transformed, lit or clipped.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

enum class Compare : uint32_t {  // D3DCMPFUNC
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8
};
enum class Blend : uint32_t { Zero = 1, One = 2, SrcAlpha = 5, InvSrcAlpha = 6 };  // D3DBLEND
enum class Cull : uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 };     // D3DCULL
enum class Filter : uint32_t { Point = 1, Linear = 2 };                             // D3DTEXF
enum class Address : uint32_t { Wrap = 1, Clamp = 3 };                              // D3DTADDRESS
enum class StageOp : uint32_t {                                                     // D3DTOP
    Disable = 1,
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4
};
enum class StageArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2 };  // D3DTA

// Level 0 of an A8R8G8B8 or X8R8G8B8 texture; the texels belong to the caller.
struct Texture {
    const uint32_t* texels = nullptr;  // rows of `width` texels, 0xAARRGGBB
    int width = 0;                     // 1 to 4096
    int height = 0;
    bool ignoreAlpha = false;  // X8R8G8B8: alpha reads 255
};

// The states the reference honours, with Direct3D 9's defaults (lighting
// is not modelled: vertices are drawn with their diffuse colour, as with
// D3DRS_LIGHTING FALSE).
struct States {
    Cull cull = Cull::CounterClockwise;
    bool depthTest = false;  // D3DRS_ZENABLE; with it off nothing reads or writes depth
    bool depthWrite = true;
    Compare depthFunc = Compare::LessEqual;
    bool alphaTest = false;
    Compare alphaFunc = Compare::Always;
    int alphaRef = 0;  // 0 to 255
    bool blend = false;
    Blend srcBlend = Blend::One;
    Blend dstBlend = Blend::Zero;
    StageOp colourOp = StageOp::Modulate;
    StageArg colourArg1 = StageArg::Texture;
    StageArg colourArg2 = StageArg::Current;
    StageOp alphaOp = StageOp::SelectArg1;
    StageArg alphaArg1 = StageArg::Texture;
    StageArg alphaArg2 = StageArg::Current;
    Filter magFilter = Filter::Point;
    Filter minFilter = Filter::Point;
    Address addressU = Address::Wrap;
    Address addressV = Address::Wrap;
    const Texture* texture = nullptr;  // null: no texture bound
};

// D3DVIEWPORT9.
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    double minZ = 0.0, maxZ = 1.0;
};

// Why a pixel's value is not well-conditioned: an implementation that follows
// the same rules with other (correct) arithmetic may differ there.
enum ConditionFlag : uint32_t {
    // A pixel centre lies exactly on an edge of a triangle (in the reference's
    // exact arithmetic on the snapped positions), so the top-left rule decided
    // whether that triangle covers it.
    kOnEdge = 1u << 0,
    // The texel choice is on a knife edge: POINT with u*W or v*H within
    // kTexelTolerance of an integer where the texels either side differ;
    // LINEAR where the 8-bit result changes with the truncated 8-bit weight
    // of a t within kWeightStepTolerance of the exact t = u*W - 0.5 in either
    // axis (float arithmetic may land there); or MINFILTER and MAGFILTER differ, the texel scale
    // is within kScaleTolerance of 1 and the two filters disagree.
    kTexelBoundary = 1u << 1,
    // The alpha test is on and decides, and the fragment's 8-bit alpha may
    // come out otherwise: a texel choice on a knife edge changes it, or one
    // of its own roundings had its input within kRoundingTolerance of a half.
    kAlphaThreshold = 1u << 2,
    // The depth test is on and the unrounded fragment depth z * 65535 lies
    // within one D16 step of the stored depth (or the stored depth is itself
    // not well-conditioned).
    kDepthTie = 1u << 3,
    // One of the 8-bit roundings of the colour (interpolated diffuse, the
    // filtered texel, modulate, blend) had its input within kRoundingTolerance
    // of a rounding boundary k + 1/2.
    kColourRounding = 1u << 4,
    // Snapping a vertex computed in float may take a neighbouring 1/256
    // position: float_bound.h bounds how far a float transform, clip and
    // projection may land from the exact position, and a vertex's options
    // are the positions values within that bound snap to (README.md). One
    // of them may change whether a triangle covers the centre, the winding
    // of its polygon, its alpha test, or its depth test (the depths they
    // give, or the stored one, within one D16 step and the stored depth's
    // spread).
    kSnapCoverage = 1u << 5,
    // One of those options, a vertex at a time, gives the fragment an 8-bit
    // colour more than one level from the reference's in a channel, or one
    // level with a rounding of its own within kRoundingTolerance of a half,
    // or a texel choice on a knife edge.
    kSnapValue = 1u << 6,
};

constexpr double kTexelTolerance = 1.0 / 512;        // texels
constexpr double kWeightStepTolerance = 1.0 / 2048;  // texels: 1/8 of a weight step
constexpr double kScaleTolerance = 1.0 / 512;        // texels per pixel
constexpr double kRoundingTolerance = 1.0 / 512;     // levels

// What the reference knows about one pixel of its target.
struct PixelInfo {
    uint32_t flags = 0;       // ConditionFlag bits that concern the colour
    uint32_t depthFlags = 0;  // ConditionFlag bits that concern the stored depth
    uint32_t written = 0;     // fragments written (they passed every test)
    // The unrounded value of the colour last written, channel i being byte i
    // of 0xAARRGGBB (blue, green, red, alpha), 0 to 255, computed without any
    // intermediate rounding and with exact filter weights. Meaningful once
    // `written` is not 0.
    double exact[4] = {0, 0, 0, 0};
    double depth = 0;  // the unrounded z * 65535 of the last depth write
    // How far (in D16 steps) the depth of that write may move with other
    // snapped positions (kSnapCoverage): the width of their range.
    double depthSpread = 0;
};

// The caller's buffers, `width` values a row, rows back to back. Clears are
// the caller's: the reference only draws.
struct Target {
    uint32_t* colour = nullptr;  // 0xAARRGGBB
    uint16_t* depth = nullptr;   // D16; null when there is no depth buffer
    PixelInfo* info = nullptr;   // null when no record is wanted
    int width = 0;
    int height = 0;
    Viewport viewport;  // pixels outside it are never written
};

}  // namespace reference

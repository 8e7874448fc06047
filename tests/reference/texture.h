// Texture sampling of level 0: POINT and LINEAR filters, WRAP and CLAMP
// addressing, texel centres at half-texel offsets.
#pragma once

#include <cstdint>

#include "types.h"

namespace reference {

// A colour as the pipeline carries it: `level` is the 8-bit value (byte i of
// 0xAARRGGBB, so 0 blue, 1 green, 2 red, 3 alpha) after the pipeline's
// roundings; `exact` the same colour computed without any rounding.
struct Colour {
    int level[4];
    double exact[4];
};

// Set beside kTexelBoundary when the texel's alpha is among what may change,
// and beside kColourRounding when the rounding was the alpha's; the pixel
// stage reads them for the alpha test and never keeps them.
constexpr uint32_t kTexelAlphaChoice = 1u << 16;
constexpr uint32_t kAlphaRoundingChoice = 1u << 17;

// Index i of a row or column of `size` texels after addressing.
int64_t AddressTexel(int64_t i, int size, Address mode);

// The texel at (i, j) after addressing; alpha 255 when the format has none.
uint32_t FetchTexel(const Texture& texture, int64_t i, int64_t j, Address addressU,
                    Address addressV);

// POINT: texel (floor(u * W), floor(v * H)). `flags` gains kTexelBoundary when
// u * W or v * H lies within kTexelTolerance of an integer and the texels on
// either side differ.
Colour SamplePoint(const Texture& texture, Address addressU, Address addressV, double u,
                   double v, uint32_t* flags);

// LINEAR: t = u * W - 0.5 (and likewise for v), texels floor(t) and
// floor(t) + 1 weighted by the fraction. The 8-bit value uses the weights at
// 8 bits of sub-texel precision, t truncated to 1/256 texel (the fixed point
// of 8 fractional bits of current hardware's texture units), and one
// rounding of the weighted sum (halves up); the exact value uses the exact
// weights. `flags` gains kColourRounding when that sum lies within
// kRoundingTolerance of k + 1/2, and kTexelBoundary when the truncated
// weight of a t within kWeightStepTolerance of the exact one, in either
// axis, gives another 8-bit value.
Colour SampleLinear(const Texture& texture, Address addressU, Address addressV, double u,
                    double v, uint32_t* flags);

// Texels per pixel: the larger of the lengths of the screen-space
// derivatives of (u * W, v * H) along x and along y.
double TexelScale(const Texture& texture, double dudx, double dvdx, double dudy, double dvdy);

// Magnified (MAGFILTER) when the texel scale is at most 1, minified
// (MINFILTER) above. `flags` gains kTexelBoundary when the two filters differ,
// the scale is within kScaleTolerance of 1 and the filters give other 8-bit
// values, besides the flags of the sampling itself.
Colour SampleTexture(const Texture& texture, const States& states, double u, double v,
                     double texelScale, uint32_t* flags);

}  // namespace reference

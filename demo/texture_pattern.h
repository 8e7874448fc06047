// The demo's generated texture: a grey pattern of cosines down the rows and
// sines across the columns.
#pragma once

#include <cstdint>

const int kTextureSize = 256;

// Fills kTextureSize * kTextureSize opaque pixels, row by row, with the grey
// level g = 128 - trunc(-27 * (5 cos(r / 6) + sin(c / 6))) taken modulo 256.
// When greyLevels is given it receives each g before the wrap.
void ComputeTexturePattern(uint32_t* pixels, int32_t* greyLevels = nullptr);

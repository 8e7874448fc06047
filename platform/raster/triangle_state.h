// What a triangle's diffuse colours make of its draw's state: the shading
// context and shaders for triangles of one constant diffuse, of one alpha
// whose colour varies, or whose alpha varies too.
#pragma once

#include <cstdint>

#include "draw.h"
#include "shade.h"

namespace raster {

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
inline uint32_t StateDiffuse(Corners corners, uint32_t diffuse) {
    return corners == Corners::Same ? diffuse : corners == Corners::ColourVaries ? diffuse & 0xFF000000u : 0;
}

// The state for triangles of these corners whose first diffuse is `diffuse`.
void MakeTriangleState(const DrawState& draw, Corners corners, uint32_t diffuse, TriangleState& state);

}  // namespace raster

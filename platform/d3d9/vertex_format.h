// Where a flexible vertex format puts the fields the pipeline reads.
#pragma once

#include <d3d9.h>

namespace d3d9 {

struct VertexLayout {
    bool transformed;  // XYZRHW: screen positions, never lit
    int size;          // bytes
    int diffuse;       // offsets in bytes; -1 when absent
    int specular;
    int texCoordCount;
    int texCoord[8];
    int texCoordFloats[8];
};

// False for formats the pipeline cannot read (blend weights, no position).
bool DescribeFvf(DWORD fvf, VertexLayout* out);

}  // namespace d3d9

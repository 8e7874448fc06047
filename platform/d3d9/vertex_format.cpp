#include "vertex_format.h"

namespace d3d9 {

bool DescribeFvf(DWORD fvf, VertexLayout* out) {
    const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                        D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;
    if (fvf & ~known) return false;
    VertexLayout layout{};
    int offset;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ: offset = 12; break;
        case D3DFVF_XYZRHW:
            offset = 16;
            layout.transformed = true;
            break;
        default: return false;
    }
    if (fvf & D3DFVF_NORMAL) {
        if (layout.transformed) return false;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) offset += 4;
    layout.diffuse = (fvf & D3DFVF_DIFFUSE) ? offset : -1;
    if (fvf & D3DFVF_DIFFUSE) offset += 4;
    layout.specular = (fvf & D3DFVF_SPECULAR) ? offset : -1;
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    layout.texCoordCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (layout.texCoordCount > 8) return false;
    for (int set = 0; set < layout.texCoordCount; ++set) {
        // Two bits a set above bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static const int kFloats[4] = {2, 3, 4, 1};
        layout.texCoord[set] = offset;
        layout.texCoordFloats[set] = kFloats[(fvf >> (16 + 2 * set)) & 3];
        offset += 4 * layout.texCoordFloats[set];
    }
    layout.size = offset;
    *out = layout;
    return true;
}

}  // namespace d3d9

// The triangle set-up built with -mavx2 (the attribute planes four at a
// time), chosen with the AVX2 shaders: the same edges and planes, to the bit.
#include "setup.h"
#include "setup_body.h"
#include "setup_kernels_avx2.h"

namespace raster {

bool SetUpTriangleOfAreaAvx2(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                             bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri) {
    return SetUpTriangleWith<Avx2SetUpKernels>(a, b, c, area, diffuseVaries, diffuse, scissor, tri);
}

unsigned SetUpTwoTrianglesAvx2(const TriangleToSetUp& first, const TriangleToSetUp& second, const Rect& scissor) {
    return SetUpTwoTrianglesWith<Avx2SetUpKernels>(first, second, scissor);
}

}  // namespace raster

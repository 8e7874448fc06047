// Triangle set-up: the baseline's, and the choice of the AVX2 one.
#include "raster.h"
#include "setup.h"
#include "setup_body.h"

// Every x86-64 has SSE2; other machines, and the portable build, run the plain kernels.
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include "setup_kernels_sse2.h"
namespace raster { namespace { using BaselineSetUpKernels = Sse2SetUpKernels; } }
#else
namespace raster { namespace { using BaselineSetUpKernels = PortableSetUpKernels; } }
#endif

namespace raster {

#if RASTER_AVX2_SHADERS
bool SetUpTriangleOfAreaAvx2(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                             bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri);
unsigned SetUpTwoTrianglesAvx2(const TriangleToSetUp& first, const TriangleToSetUp& second, const Rect& scissor);
#endif

namespace {

bool SetUpTriangleOfAreaBaseline(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                                 bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri) {
    return SetUpTriangleWith<BaselineSetUpKernels>(a, b, c, area, diffuseVaries, diffuse, scissor, tri);
}

unsigned SetUpTwoTrianglesBaseline(const TriangleToSetUp& first, const TriangleToSetUp& second,
                                   const Rect& scissor) {
    return SetUpTwoTrianglesWith<BaselineSetUpKernels>(first, second, scissor);
}

}  // namespace

TrianglePairSetUpFunction SelectTrianglePairSetUp() {
#if RASTER_AVX2_SHADERS
    if (CurrentInstructionSet() == InstructionSet::Avx2) {
        return &SetUpTwoTrianglesAvx2;
    }
#endif
    return &SetUpTwoTrianglesBaseline;
}

TriangleSetUpFunction SelectTriangleSetUp() {
#if RASTER_AVX2_SHADERS
    if (CurrentInstructionSet() == InstructionSet::Avx2) {
        return &SetUpTriangleOfAreaAvx2;
    }
#endif
    return &SetUpTriangleOfAreaBaseline;
}

bool SetUpTriangleOfArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                         bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri) {
    return SelectTriangleSetUp()(a, b, c, area, diffuseVaries, diffuse, scissor, tri);
}

}  // namespace raster

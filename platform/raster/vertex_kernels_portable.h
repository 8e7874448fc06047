// The front end's vertex kernels in plain C++: a vertex to clip space and
// its plane tests, the projection to the screen, and the byte comparison
// that finds a vertex the previous triangle shared. The SSE2 kernels give
// the same bits four lanes at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "clip.h"
#include "raster.h"
#include "setup.h"

namespace raster {
namespace {

// A vertex's plane tests: bit p behind view plane p, bit kMaxClipPlanes + p
// behind clip plane p; kNotFinite alone: a value in clip space is not
// finite, the rest unknown.
constexpr uint32_t kNotFinite = 1u << 31;
static_assert(2 * kMaxClipPlanes < 31, "the planes' bits lie below kNotFinite");

struct PortableVertexKernels {
    // The viewport's transform, its values worked out once for a draw.
    struct ScreenTransform {
        explicit ScreenTransform(const Viewport& vp)
            : halfW(float(vp.width) * 0.5f), halfH(float(vp.height) * 0.5f), x(float(vp.x)), y(float(vp.y)),
              minZ(vp.minZ), rangeZ(vp.maxZ - vp.minZ) {}
        float halfW, halfH, x, y, minZ, rangeZ;
    };

    // The viewport's planes, then the clip volume's, bit n for plane n.
    struct PlaneTests {
        PlaneTests(const ClipPlane (&view)[kMaxClipPlanes], const ClipPlane (&planes)[kMaxClipPlanes]) {
            for (size_t p = 0; p < kMaxClipPlanes; ++p) {
                all[p] = view[p];
                all[kMaxClipPlanes + p] = planes[p];
            }
        }
        uint32_t Outside(const ClipPoint& v) const {
            uint32_t outside = 0;
            for (size_t p = 0; p < 2 * kMaxClipPlanes; ++p) {
                outside |= uint32_t(Distance(all[p], v) < 0) << p;
            }
            return outside;
        }
        ClipPlane all[2 * kMaxClipPlanes];
    };

    // The model-to-clip transform's rows, or none: positions already in clip space.
    struct VertexTransform {
        explicit VertexTransform(const float (*m)[4]) : m(m) {}
        const float (*m)[4];
    };

    static bool IsFinite(const ClipVertex& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w) &&
               std::isfinite(v.u) && std::isfinite(v.v);
    }

    // `in` in clip space as `point`, and its plane tests.
    static uint32_t ToClipSpace(const ClipVertex& in, const VertexTransform& transform, const PlaneTests& tests,
                                ClipPoint& point) {
        ClipVertex v = in;
        if (const float (*m)[4] = transform.m; m != nullptr) {
            const float x = v.x, y = v.y, z = v.z;
            v.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
            v.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
            v.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
            v.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
        }
        if (!IsFinite(v)) {
            return kNotFinite;
        }
        point.x = v.x;
        point.y = v.y;
        point.z = v.z;
        point.w = v.w;
        for (int i = 0; i < 4; ++i) {
            point.colour[i] = float((v.diffuse >> (8 * i)) & 0xFFu);
        }
        point.u = v.u;
        point.v = v.v;
        return tests.Outside(point);
    }

    // False when finite inputs overflowed on the way (a w so small that 1/w
    // is infinite, clipping at the largest floats): such a point has no
    // place on the screen, and its NaNs must not reach the integer set-up.
    static bool Project(const ClipPoint& p, const ScreenTransform& vp, ScreenVertex& s) {
        const float invW = 1.0f / p.w;
        const float z = vp.minZ + (p.z * invW) * vp.rangeZ;
        const float bound = kGuardBand * kSubPixels;
        const float sx = vp.x + (1.0f + p.x * invW) * vp.halfW;
        const float sy = vp.y + (1.0f - p.y * invW) * vp.halfH;
        if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
        // Round to the nearest sub-pixel; the clamp only guards against rounding past the band.
        s.x = int32_t(std::floor(std::clamp(sx * kSubPixels, -bound, bound) + 0.5f));
        s.y = int32_t(std::floor(std::clamp(sy * kSubPixels, -bound, bound) + 0.5f));
        s.depth = z * 65535.0f;
        s.q = invW;
        s.uq = p.u * invW;
        s.vq = p.v * invW;
        bool finite = std::isfinite(s.depth) && std::isfinite(s.q) && std::isfinite(s.uq) && std::isfinite(s.vq);
        for (int i = 0; i < 4; ++i) {
            s.colourQ[i] = p.colour[i] * invW;
            finite = finite && std::isfinite(s.colourQ[i]);
        }
        return finite;
    }

    // The vertices' bytes are the same.
    static bool SameBytes(const ClipVertex& a, const ClipVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

}  // namespace
}  // namespace raster

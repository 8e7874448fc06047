// The front end's vertex kernels with SSE2: the transform, the plane tests
// four planes at a time and the projection in lanes, each lane with the
// portable kernels' operations in their order, so the same bits.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "vertex_kernels_portable.h"

namespace raster {
namespace {

struct Sse2VertexKernels : PortableVertexKernels {
    struct ScreenTransform : PortableVertexKernels::ScreenTransform {
        explicit ScreenTransform(const Viewport& vp) : PortableVertexKernels::ScreenTransform(vp) {
            const float bound = kGuardBand * kSubPixels;
            offset = _mm_setr_ps(x, y, 0.0f, 0.0f);
            half = _mm_setr_ps(halfW, halfH, 0.0f, 0.0f);
            one = _mm_set1_ps(1.0f);
            subPixels = _mm_set1_ps(float(kSubPixels));
            lowest = _mm_set1_ps(-bound);
            highest = _mm_set1_ps(bound);
            halfSubPixel = _mm_set1_ps(0.5f);
        }
        // The same values in lanes, made once for the draw's vertices.
        __m128 offset, half;  // x and y, halfW and halfH, then zeros
        __m128 one, subPixels, lowest, highest, halfSubPixel;
    };

    // Four planes a time, each lane with the scalar Distance's operations in its order.
    struct PlaneTests {
        PlaneTests(const ClipPlane (&view)[kMaxClipPlanes], const ClipPlane (&planes)[kMaxClipPlanes]) {
            const PortableVertexKernels::PlaneTests scalar(view, planes);
            for (int g = 0; g < kGroups; ++g) {
                const ClipPlane* q = scalar.all + 4 * g;
                a[g] = _mm_setr_ps(q[0].a, q[1].a, q[2].a, q[3].a);
                b[g] = _mm_setr_ps(q[0].b, q[1].b, q[2].b, q[3].b);
                c[g] = _mm_setr_ps(q[0].c, q[1].c, q[2].c, q[3].c);
                d[g] = _mm_setr_ps(q[0].d, q[1].d, q[2].d, q[3].d);
            }
        }

        // `position` holds x, y, z and w.
        uint32_t Outside(__m128 position) const {
            uint32_t outside = 0;
            const __m128 x = _mm_shuffle_ps(position, position, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 y = _mm_shuffle_ps(position, position, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 z = _mm_shuffle_ps(position, position, _MM_SHUFFLE(2, 2, 2, 2));
            const __m128 w = _mm_shuffle_ps(position, position, _MM_SHUFFLE(3, 3, 3, 3));
            for (int g = 0; g < kGroups; ++g) {
                const __m128 distance = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[g], x), _mm_mul_ps(b[g], y)), _mm_mul_ps(c[g], z)),
                    _mm_mul_ps(d[g], w));
                outside |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(distance, _mm_setzero_ps()))) << (4 * g);
            }
            return outside;
        }

        static constexpr int kGroups = int(2 * kMaxClipPlanes) / 4;
        static_assert(2 * kMaxClipPlanes % 4 == 0, "whole groups of four planes");
        __m128 a[kGroups], b[kGroups], c[kGroups], d[kGroups];
    };

    struct VertexTransform : PortableVertexKernels::VertexTransform {
        explicit VertexTransform(const float (*m)[4]) : PortableVertexKernels::VertexTransform(m) {
            for (int i = 0; i < 4; ++i) {
                rows[i] = m != nullptr ? _mm_loadu_ps(m[i]) : _mm_setzero_ps();
            }
        }
        __m128 rows[4];
    };

    // The scalar form's operations four lanes at a time: x' = x m00 + y m10
    // + z m20 + m30 in lane 0, y' in lane 1, and so on; a value is finite
    // where it times zero is zero.
    static uint32_t ToClipSpace(const ClipVertex& in, const VertexTransform& transform, const PlaneTests& tests,
                                ClipPoint& point) {
        static_assert(offsetof(ClipVertex, w) == 3 * sizeof(float) && offsetof(ClipVertex, v) == 6 * sizeof(float),
                      "x, y, z, w, the diffuse, u and v");
        __m128 position = _mm_loadu_ps(&in.x);
        if (transform.m != nullptr) {
            const __m128 x = _mm_shuffle_ps(position, position, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 y = _mm_shuffle_ps(position, position, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 z = _mm_shuffle_ps(position, position, _MM_SHUFFLE(2, 2, 2, 2));
            position = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, transform.rows[0]), _mm_mul_ps(y, transform.rows[1])),
                           _mm_mul_ps(z, transform.rows[2])),
                transform.rows[3]);
        }
        const __m128 uv = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&in.u)));  // u, v, 0, 0
        const __m128 zero = _mm_setzero_ps();
        const __m128 finite = _mm_and_ps(_mm_cmpeq_ps(_mm_mul_ps(position, zero), zero),
                                         _mm_cmpeq_ps(_mm_mul_ps(_mm_movelh_ps(uv, uv), zero), zero));
        if (_mm_movemask_ps(finite) != 0xF) {
            return kNotFinite;
        }
        // The diffuse's bytes b, g, r, a as floats.
        const __m128i bytes = _mm_cvtsi32_si128(int32_t(in.diffuse));
        const __m128i channels =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
        static_assert(offsetof(ClipPoint, colour) == 4 * sizeof(float) && offsetof(ClipPoint, u) == 8 * sizeof(float),
                      "x, y, z, w, the colour, u and v");
        _mm_storeu_ps(&point.x, position);
        _mm_storeu_ps(point.colour, _mm_cvtepi32_ps(channels));
        _mm_storel_pi(reinterpret_cast<__m64*>(&point.u), uv);
        return tests.Outside(position);
    }

    static bool Project(const ClipPoint& p, const ScreenTransform& vp, ScreenVertex& s) {
        const float invW = 1.0f / p.w;
        const float z = vp.minZ + (p.z * invW) * vp.rangeZ;
        // x and y in two lanes: sx = X + (1 + x invW) W/2 and sy = Y + (1 - y
        // invW) H/2, the second as 1 + (-y) invW, which is the same value. The
        // nearest sub-pixel then by the clamp, a half added and the truncation
        // made a floor: one less where it rounded a negative value up.
        static_assert(offsetof(ScreenVertex, y) == offsetof(ScreenVertex, x) + sizeof(int32_t), "x and y in a row");
        const __m128 xy = _mm_setr_ps(p.x, -p.y, 0.0f, 0.0f);
        const __m128 screen =
            _mm_add_ps(vp.offset, _mm_mul_ps(_mm_add_ps(vp.one, _mm_mul_ps(xy, _mm_set1_ps(invW))), vp.half));
        if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_mul_ps(screen, _mm_setzero_ps()), _mm_setzero_ps())) & 3) != 3) {
            return false;
        }
        const __m128 near = _mm_add_ps(_mm_min_ps(_mm_max_ps(_mm_mul_ps(screen, vp.subPixels), vp.lowest), vp.highest),
                                       vp.halfSubPixel);
        const __m128i truncated = _mm_cvttps_epi32(near);
        const __m128i floor =
            _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), near)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&s.x), floor);
        // The same products four at a time (q as invW * 1, which is invW); a
        // value is finite where it times zero is zero.
        static_assert(offsetof(ScreenVertex, colourQ) == offsetof(ScreenVertex, depth) + 4 * sizeof(float),
                      "depth, q, u, v and the colour follow each other");
        const __m128 scale = _mm_set1_ps(invW);
        const __m128 values =
            _mm_mul_ps(_mm_setr_ps(z, 1.0f, p.u, p.v), _mm_move_ss(scale, _mm_set_ss(65535.0f)));
        const __m128 colour = _mm_mul_ps(_mm_loadu_ps(p.colour), scale);
        _mm_storeu_ps(&s.depth, values);
        _mm_storeu_ps(s.colourQ, colour);
        const __m128 zero = _mm_setzero_ps();
        const __m128 finite = _mm_and_ps(_mm_cmpeq_ps(_mm_mul_ps(values, zero), zero),
                                         _mm_cmpeq_ps(_mm_mul_ps(colour, zero), zero));
        return _mm_movemask_ps(finite) == 0xF;
    }

    // Bytes 0 to 15 and 12 to 27.
    static bool SameBytes(const ClipVertex& a, const ClipVertex& b) {
        static_assert(sizeof(ClipVertex) == 28, "seven 32-bit fields");
        const char* pa = reinterpret_cast<const char*>(&a);
        const char* pb = reinterpret_cast<const char*>(&b);
        const __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)));
        const __m128i high = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 12)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 12)));
        return _mm_movemask_epi8(_mm_and_si128(low, high)) == 0xFFFF;
    }
};

}  // namespace
}  // namespace raster

#include "clip.h"

namespace raster {
namespace {

ClipPoint Intersect(const ClipPoint& inside, float dIn, const ClipPoint& outside, float dOut) {
    const float t = dIn / (dIn - dOut);
    const float* a = &inside.x;
    const float* b = &outside.x;
    ClipPoint result;
    float* r = &result.x;
    for (size_t i = 0; i < sizeof(ClipPoint) / sizeof(float); ++i) {
        r[i] = a[i] + t * (b[i] - a[i]);
    }
    return result;
}

}  // namespace

size_t ClipPolygon(ClipPoint* points, size_t count, const ClipPlane* planes, size_t planeCount) {
    ClipPoint scratch[kMaxPolygon];
    for (size_t p = 0; p < planeCount && count >= 3; ++p) {
        float distance[kMaxPolygon];
        bool anyOut = false;
        for (size_t i = 0; i < count; ++i) {
            distance[i] = Distance(planes[p], points[i]);
            anyOut = anyOut || distance[i] < 0.0f;
        }
        if (!anyOut) {
            continue;
        }
        size_t out = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t next = i + 1 == count ? 0 : i + 1;
            const bool inHere = distance[i] >= 0.0f;
            const bool inNext = distance[next] >= 0.0f;
            if (inHere) {
                scratch[out++] = points[i];
            }
            if (inHere != inNext && out < kMaxPolygon) {
                scratch[out++] = inHere ? Intersect(points[i], distance[i], points[next], distance[next])
                                        : Intersect(points[next], distance[next], points[i], distance[i]);
            }
        }
        for (size_t i = 0; i < out; ++i) {
            points[i] = scratch[i];
        }
        count = out;
    }
    return count;
}

}  // namespace raster

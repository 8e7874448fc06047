// Box-filtered mip levels.
#include <algorithm>

#include "raster.h"

namespace raster {

// Each target texel is the mean of the 2 x 2 source texels under it, per
// channel, rounded to nearest with halves up: (sum + 2) / 4. Source indices
// are clamped, so a 1-wide or 1-high level repeats its single column or row
// and an odd size leaves its last column or row out.
void DownsampleBox(const TextureLevel& from, uint32_t* to, int toWidth, int toHeight) {
    if (from.texels == nullptr || to == nullptr || from.width <= 0 || from.height <= 0) {
        return;
    }
    for (int y = 0; y < toHeight; ++y) {
        const int y0 = std::min(2 * y, from.height - 1);
        const int y1 = std::min(2 * y + 1, from.height - 1);
        const uint32_t* row0 = from.texels + ptrdiff_t(y0) * from.width;
        const uint32_t* row1 = from.texels + ptrdiff_t(y1) * from.width;
        uint32_t* out = to + ptrdiff_t(y) * toWidth;
        for (int x = 0; x < toWidth; ++x) {
            const int x0 = std::min(2 * x, from.width - 1);
            const int x1 = std::min(2 * x + 1, from.width - 1);
            const uint32_t a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            // Per-lane sums of four bytes stay below 1021, well inside 16 bits.
            const uint32_t m = 0x00FF00FFu;
            uint32_t lo = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
            uint32_t hi = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) +
                          0x00020002u;
            out[x] = ((lo >> 2) & m) | (((hi >> 2) & m) << 8);
        }
    }
}

}  // namespace raster

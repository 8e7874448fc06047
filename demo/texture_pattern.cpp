#include "texture_pattern.h"

#include <cmath>

// The row term is computed once per row: 256 cosines and 65,536 sines.
void ComputeTexturePattern(uint32_t* pixels, int32_t* greyLevels) {
    for (int r = 0; r < kTextureSize; ++r) {
        const float fr = static_cast<float>(r / 6.0);
        const double rowTerm = static_cast<double>(static_cast<float>(std::cos(double(fr)))) * 5.0;
        for (int c = 0; c < kTextureSize; ++c) {
            const float fc = static_cast<float>(c / 6.0);
            const float columnTerm = static_cast<float>(std::sin(double(fc)));
            const double t = (static_cast<double>(columnTerm) + rowTerm) * -27.0;
            const int32_t grey = 128 - static_cast<int32_t>(t);
            const uint32_t byte = static_cast<uint32_t>(grey) & 0xFFu;
            pixels[r * kTextureSize + c] = 0xFF000000u | (byte * 0x010101u);
            if (greyLevels) greyLevels[r * kTextureSize + c] = grey;
        }
    }
}

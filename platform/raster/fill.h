// Fills on the calling thread alone, for the frame, which splits them into
// bands itself. The rectangle is clipped to the buffer.
#pragma once

#include "raster.h"

namespace raster {

void FillColourHere(const ColourBuffer& buffer, Rect rect, uint32_t colour);
void FillDepthHere(const DepthBuffer& buffer, Rect rect, uint16_t value);

}  // namespace raster

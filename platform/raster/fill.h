// Fills on the calling thread alone, for the frame, which splits them into
// bands itself; the rectangle is clipped to the buffer. Copies on a given pool.
#pragma once

#include "raster.h"
#include "workers.h"

namespace raster {

void FillColourHere(const ColourBuffer& buffer, Rect rect, uint32_t colour);
void FillDepthHere(const DepthBuffer& buffer, Rect rect, uint16_t value);

// CopyRows on these workers.
void CopyRowsOn(Workers& workers, void* target, size_t targetPitch, const void* source,
                size_t sourcePitch, size_t rowBytes, int rows);

}  // namespace raster

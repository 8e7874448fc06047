// The states the engine sets on its device once it has made it, which every
// draw of the engine's then takes: no culling or lighting, depth tested and
// written, alpha blended over the target, texels of alpha 0 left out, the
// texture modulated by the diffuse colour, and bilinear filtering.
#pragma once

#include <d3d9.h>

void SetEngineFixedStates(IDirect3DDevice9* device);

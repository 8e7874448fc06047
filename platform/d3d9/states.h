// Render, texture stage and sampler states kept raw, as the application set
// them, and translated into the renderer's pipeline when a draw needs it.
#pragma once

#include <d3d9.h>

#include "raster.h"

namespace d3d9 {

const DWORD kRenderStateCount = D3DRS_BLENDOPALPHA + 1;
const DWORD kStageCount = 8;
const DWORD kStageStateCount = D3DTSS_CONSTANT + 1;
const DWORD kSamplerCount = 16;
const DWORD kSamplerStateCount = D3DSAMP_DMAPOFFSET + 1;

struct States {
    DWORD render[kRenderStateCount];
    DWORD stage[kStageCount][kStageStateCount];
    DWORD sampler[kSamplerCount][kSamplerStateCount];
};

// Every state at its documented default; ZENABLE follows the depth buffer.
void ResetStates(States* states, bool autoDepthStencil);

// The renderer's pipeline for stage 0 and sampler 0, without the texture.
// Values the renderer cannot draw give the error that ValidateDevice would.
HRESULT TranslateStates(const States& states, bool hasDepth, raster::PipelineState* out);

}  // namespace d3d9

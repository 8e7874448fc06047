// The demo's scene: a generated grey texture on two squares at depths 6 and 16.
#pragma once

#include "oxu.h"

const int kTextureSize = 256;

extern Vertex g_sceneVertices[12];
extern Mesh g_sceneMesh;
extern MeshList g_sceneList;

// Fills kTextureSize * kTextureSize opaque pixels, row by row, with the grey
// level g = 128 - trunc(-27 * (5 cos(r / 6) + sin(c / 6))) taken modulo 256.
// When greyLevels is given it receives each g before the wrap.
void ComputeTexturePattern(uint32_t* pixels, int32_t* greyLevels = nullptr);

// Creates and fills the texture, builds the mesh list and sets the projection.
void BuildScene();

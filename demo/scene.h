// The demo's scene: a generated grey texture on two squares at depths 6 and 16.
#pragma once

#include "oxu.h"

#include "texture_pattern.h"

extern Vertex g_sceneVertices[12];
extern Mesh g_sceneMesh;
extern MeshList g_sceneList;

// Creates and fills the texture, builds the mesh list and sets the projection.
void BuildScene();

// The demo's camera, moved and turned by the arrow keys and Z and X.
#pragma once

extern float g_cameraX;
extern float g_cameraZ;
extern float g_cameraYaw;

// Moves the camera by the keys held, then draws the scene.
void OnRender();

#include "camera.h"

#include "demo.h"
#include "scene.h"

float g_cameraX = 0.0f;
float g_cameraZ = 0.0f;
float g_cameraYaw = 0.0f;

namespace {

// The float 0.1 exactly, applied once per frame whatever the frame time.
const double kStep = 0.100000001490116119384765625;
const uint32_t kBackground = 0x323232;

void Step(float& value, double delta) { value = static_cast<float>(value + delta); }

}  // namespace

void OnRender() {
    if (g_engine->IsKeyDown(VK_LEFT)) Step(g_cameraYaw, -kStep);
    if (g_engine->IsKeyDown(VK_RIGHT)) Step(g_cameraYaw, kStep);
    if (g_engine->IsKeyDown(VK_UP)) Step(g_cameraZ, kStep);
    if (g_engine->IsKeyDown(VK_DOWN)) Step(g_cameraZ, -kStep);
    if (g_engine->IsKeyDown('X')) Step(g_cameraX, kStep);
    if (g_engine->IsKeyDown('Z')) Step(g_cameraX, -kStep);

    g_engine->BeginScene();
    g_engine->ClearColor(kBackground);
    g_engine->ClearDepth(1.0f);
    g_engine->SetCamera(Vec3(g_cameraX, 0.0f, g_cameraZ), 0.0f, g_cameraYaw, 0.0f);
    g_engine->DrawMeshes(&g_sceneList);
    g_engine->EndScene();
}

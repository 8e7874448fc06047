// A first program on OXU: a window with one textured, vertex-coloured quad,
// and a camera that the arrow keys move and turn (Left and Right turn, Up
// and Down move forward and back). Escape, or closing the window, ends it.
//
// OXU calls the program back once a frame: an update callback, then a render
// callback. Everything else happens in wWinMain: get the engine, start it,
// make the scene, run the frame loop until the window is closed, clean up.
#include "oxu.h"

#include <cmath>
#include <cstdint>

namespace {

OXU* g_engine = nullptr;

// The scene: one quad, two triangles of three vertices each.
Vertex g_quad[6];
Mesh g_mesh;
MeshList g_list;
TextureHandle g_texture = nullptr;

// The camera: a position on the ground plane (y = 0) and a turn about the
// y axis, in radians; 0 looks along +z.
float g_cameraX = 0.0f;
float g_cameraZ = 0.0f;
float g_cameraYaw = 0.0f;

const int32_t kTextureSide = 64;
const uint32_t kBackground = 0x203040;  // 0xRRGGBB: a dark blue

Vertex MakeVertex(float x, float y, float z, uint32_t colour, float u, float v) {
    Vertex vertex;
    vertex.position = Vec3(x, y, z);
    vertex.colour = colour;  // 0xAARRGGBB; alpha 0xFF is opaque
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Fills the texture with a checkerboard of white and grey squares, 8 texels
// a side. A lock gives the texture's texels as rows of 32-bit 0xAARRGGBB
// values, one row after the other, each kTextureSide texels long. A texture
// is drawn with only once it is unlocked again.
bool FillTexture() {
    void* bits = g_engine->LockTexture(g_texture, false, 0, 0, 0, 0);  // 0, 0: all of it
    if (!bits) return false;
    uint32_t* pixels = static_cast<uint32_t*>(bits);
    for (int32_t y = 0; y < kTextureSide; ++y) {
        for (int32_t x = 0; x < kTextureSide; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            pixels[y * kTextureSide + x] = light ? 0xFFFFFFFFu : 0xFF808080u;
        }
    }
    g_engine->UnlockTexture(g_texture);
    return true;
}

// Makes the texture and the quad. The quad stands 3 units in front of the
// camera's start (+z is forward), 2 units wide and high. Each corner has its
// own colour, which the texture's colour is multiplied by.
bool BuildScene() {
    g_texture = g_engine->CreateTexture(kTextureSide, kTextureSide);
    if (!g_texture || !FillTexture()) return false;

    const Vertex topLeft = MakeVertex(-1.0f, 1.0f, 3.0f, 0xFFFF4040u, 0.0f, 0.0f);
    const Vertex topRight = MakeVertex(1.0f, 1.0f, 3.0f, 0xFF40FF40u, 1.0f, 0.0f);
    const Vertex bottomLeft = MakeVertex(-1.0f, -1.0f, 3.0f, 0xFF4040FFu, 0.0f, 1.0f);
    const Vertex bottomRight = MakeVertex(1.0f, -1.0f, 3.0f, 0xFFFFFFFFu, 1.0f, 1.0f);
    // Two triangles that share the diagonal from bottom left to top right.
    g_quad[0] = topLeft;
    g_quad[1] = topRight;
    g_quad[2] = bottomLeft;
    g_quad[3] = bottomLeft;
    g_quad[4] = topRight;
    g_quad[5] = bottomRight;

    g_mesh.vertices = g_quad;
    g_mesh.vertexCount = 6;
    g_mesh.texture = g_texture;
    g_list.meshes = &g_mesh;
    g_list.meshCount = 1;

    // A 60 degree vertical field of view; nothing nearer than 0.1 or farther
    // than 100 units is drawn.
    g_engine->SetProjection(60.0f, 0.1f, 100.0f);
    return true;
}

// Called first each frame; returning true ends the frame loop. The camera
// moves by the time the last frame took, so its speed does not depend on
// the frame rate.
bool OnUpdate() {
    const float seconds = g_engine->GetFrameTime();
    const float speed = 2.0f;  // units a second
    const float turn = 1.5f;   // radians a second
    if (g_engine->IsKeyDown(VK_LEFT)) g_cameraYaw -= turn * seconds;
    if (g_engine->IsKeyDown(VK_RIGHT)) g_cameraYaw += turn * seconds;
    // Forward is where the camera looks: +z turned by the yaw, towards +x
    // (the right) as the yaw grows.
    float step = 0.0f;
    if (g_engine->IsKeyDown(VK_UP)) step += speed * seconds;
    if (g_engine->IsKeyDown(VK_DOWN)) step -= speed * seconds;
    g_cameraX += step * std::sin(g_cameraYaw);
    g_cameraZ += step * std::cos(g_cameraYaw);
    return g_engine->IsKeyDown(VK_ESCAPE);  // true ends the loop
}

// Called after the update: clear, place the camera, draw, present.
void OnRender() {
    g_engine->BeginScene();
    g_engine->ClearColor(kBackground);
    g_engine->ClearDepth(1.0f);
    g_engine->SetCamera(Vec3(g_cameraX, 0.0f, g_cameraZ), 0.0f, g_cameraYaw, 0.0f);
    g_engine->DrawMeshes(&g_list);
    g_engine->EndScene();  // also shows the frame
}

}  // namespace

// The program's entry, as on Windows; natively the start-up code's main calls
// it. Its four arguments are not needed: the engine finds what it needs.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    g_engine = GetEngine();  // one reference, given back by Release
    if (g_engine->Init()) {  // the window and the device
        if (BuildScene()) {
            g_engine->SetUpdateCallback(OnUpdate);
            g_engine->SetRenderCallback(OnRender);
            g_engine->Run();  // returns on Escape, or when the window is closed
        } else {
            g_engine->Log("hello: the scene could not be made\n");
        }
        g_engine->ReleaseTexture(g_texture);  // nothing happens for an empty handle
        g_engine->Shutdown();
    }
    g_engine->Release();
    return 0;
}

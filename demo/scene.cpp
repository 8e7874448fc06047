#include "scene.h"

#include "demo.h"

#include <cstring>

Vertex g_sceneVertices[12];
Mesh g_sceneMesh;
MeshList g_sceneList;

namespace {

void SetVertex(Vertex& vertex, float x, float y, float z) {
    vertex.position = Vec3(x, y, z);
    vertex.colour = 0xFFFFFFFFu;
    vertex.u = x / 10.0f;
    vertex.v = y / 10.0f;
}

}  // namespace

void BuildScene() {
    const TextureHandle texture = g_engine->CreateTexture(kTextureSize, kTextureSize);

    // The pattern is made first so that the texture is locked only for one copy.
    uint32_t pixels[kTextureSize * kTextureSize];
    ComputeTexturePattern(pixels);
    if (texture) {
        void* texels = g_engine->LockTexture(texture, false, 0, 0, kTextureSize, kTextureSize);
        if (texels) {
            std::memcpy(texels, pixels, sizeof pixels);
            g_engine->UnlockTexture(texture);
        }
    }

    // Two squares of two clockwise triangles each, at z = 6 and z = 16.
    Vertex* vertex = g_sceneVertices;
    for (int k = 0; k <= 10; k += 10) {
        const float z = static_cast<float>(k + 6.0);
        SetVertex(*vertex++, 0.0f, 0.0f, z);
        SetVertex(*vertex++, 10.0f, 10.0f, z);
        SetVertex(*vertex++, 10.0f, 0.0f, z);
        SetVertex(*vertex++, 0.0f, 0.0f, z);
        SetVertex(*vertex++, 0.0f, 10.0f, z);
        SetVertex(*vertex++, 10.0f, 10.0f, z);
    }

    g_sceneMesh.texture = texture;
    g_sceneMesh.vertexCount = 12;
    g_sceneMesh.vertices = g_sceneVertices;
    g_sceneList.meshes = &g_sceneMesh;
    g_sceneList.meshCount = 1;

    g_engine->SetProjection(80.0f, 1.0f, 1000.0f);
}

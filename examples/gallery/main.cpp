// A gallery on OXU: a tiled floor of many meshes in two textures, upright
// panels, two of them see-through, a sign whose texture is redrawn every
// frame through a lock of part of it, a line of debug output a second, and a
// camera on the keys (Left and Right turn, Up and Down walk). Escape ends it.
#include "oxu.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

OXU* g_engine = nullptr;

const int kTiles = 12;         // the floor is kTiles x kTiles tiles, 1 unit a side
const int32_t kSide = 64;      // texels a side of every texture
const int32_t kBarRows = 16;   // the sign's rows redrawn each frame
const uint32_t kSky = 0x405878;

TextureHandle g_stone = nullptr, g_wood = nullptr, g_sign = nullptr;
std::vector<Vertex> g_vertices;  // six a quad, the meshes' in order
std::vector<Mesh> g_meshes;
MeshList g_list;

float g_x = 0.0f, g_z = -4.0f, g_yaw = 0.0f;  // the camera, on the ground plane
float g_time = 0.0f, g_sinceLine = 0.0f;      // seconds
int g_framesSinceLine = 0;

Vertex At(float x, float y, float z, uint32_t colour, float u, float v) {
    Vertex vertex;
    vertex.position = Vec3(x, y, z);
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Appends a quad, corners a (top left) b (top right) c (bottom left) and
// d (bottom right), as one mesh of two triangles.
void AddQuad(Vertex a, Vertex b, Vertex c, Vertex d, TextureHandle texture) {
    const Vertex corners[6] = {a, b, c, c, b, d};
    g_vertices.insert(g_vertices.end(), corners, corners + 6);
    Mesh mesh;
    mesh.vertices = nullptr;  // set once every vertex is in place
    mesh.vertexCount = 6;
    mesh.texture = texture;
    g_meshes.push_back(mesh);
}

// An upright panel facing -z, centred on x, from the floor up to `height`.
void AddPanel(float x, float z, float width, float height, uint32_t colour, TextureHandle texture) {
    const float l = x - width / 2, r = x + width / 2;
    AddQuad(At(l, height, z, colour, 0, 0), At(r, height, z, colour, 1, 0), At(l, 0, z, colour, 0, 1),
            At(r, 0, z, colour, 1, 1), texture);
}

// Fills a texture from a function of the texel; false when it cannot be locked.
template <typename Texel>
bool Fill(TextureHandle texture, int32_t top, int32_t rows, Texel texel) {
    uint32_t* row = static_cast<uint32_t*>(g_engine->LockTexture(texture, false, 0, top, kSide, rows));
    if (!row) return false;
    for (int32_t y = top; y < top + rows; ++y, row += kSide)
        for (int32_t x = 0; x < kSide; ++x) row[x] = texel(x, y);
    g_engine->UnlockTexture(texture);
    return true;
}

bool BuildScene() {
    g_stone = g_engine->CreateTexture(kSide, kSide);
    g_wood = g_engine->CreateTexture(kSide, kSide);
    g_sign = g_engine->CreateTexture(kSide, kSide);
    if (!g_stone || !g_wood || !g_sign) return false;
    const bool filled =
        Fill(g_stone, 0, kSide, [](int32_t x, int32_t y) {
            return ((x / 16 + y / 16) % 2 ? 0xFF909090u : 0xFFB0B0A8u) - uint32_t((x ^ y) & 7) * 0x010101u;
        }) &&
        Fill(g_wood, 0, kSide, [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(140 + (y * 7 + x / 9) % 40) << 16 | uint32_t(90 + y % 23) << 8 | 40u;
        }) &&
        Fill(g_sign, 0, kSide, [](int32_t, int32_t y) { return y < kBarRows ? 0xFF000000u : 0xFFE8E0C0u; });
    if (!filled) return false;

    // The floor: one mesh a tile, the two textures in a checkerboard.
    for (int i = 0; i < kTiles; ++i) {
        for (int j = 0; j < kTiles; ++j) {
            const float x = float(i - kTiles / 2), z = float(j - kTiles / 2);
            const uint32_t colour = 0xFFFFFFFFu;
            AddQuad(At(x, 0, z + 1, colour, 0, 0), At(x + 1, 0, z + 1, colour, 1, 0), At(x, 0, z, colour, 0, 1),
                    At(x + 1, 0, z, colour, 1, 1), (i + j) % 2 ? g_stone : g_wood);
        }
    }
    // Opaque panels and the sign, then the see-through ones, the farthest first.
    AddPanel(-3.0f, 3.0f, 2.0f, 2.0f, 0xFFFFFFFFu, g_wood);
    AddPanel(3.0f, 3.0f, 2.0f, 2.0f, 0xFFFFFFFFu, g_stone);
    AddPanel(0.0f, 4.0f, 2.5f, 2.5f, 0xFFFFFFFFu, g_sign);
    AddPanel(0.8f, 1.5f, 1.5f, 1.5f, 0x80FF6060u, g_stone);
    AddPanel(-0.8f, 0.5f, 1.5f, 1.2f, 0x806080FFu, g_stone);
    for (size_t m = 0; m < g_meshes.size(); ++m) g_meshes[m].vertices = &g_vertices[m * 6];
    g_list.meshes = g_meshes.data();
    g_list.meshCount = int32_t(g_meshes.size());
    g_engine->SetProjection(70.0f, 0.1f, 100.0f);
    return true;
}

bool OnUpdate() {
    const float seconds = g_engine->GetFrameTime();
    g_time += seconds;
    if (g_engine->IsKeyDown(VK_LEFT)) g_yaw -= 1.5f * seconds;
    if (g_engine->IsKeyDown(VK_RIGHT)) g_yaw += 1.5f * seconds;
    float step = 0.0f;
    if (g_engine->IsKeyDown(VK_UP)) step += 2.0f * seconds;
    if (g_engine->IsKeyDown(VK_DOWN)) step -= 2.0f * seconds;
    g_x += step * std::sin(g_yaw);
    g_z += step * std::cos(g_yaw);

    // The sign's top rows: a bar that moves across, redrawn through a lock
    // of those rows alone.
    const int32_t bar = int32_t(g_time * 32.0f) % kSide;
    Fill(g_sign, 0, kBarRows, [bar](int32_t x, int32_t) {
        return std::abs(x - bar) < 6 ? 0xFFFFD040u : 0xFF202020u;
    });

    ++g_framesSinceLine;
    g_sinceLine += seconds;
    if (g_sinceLine >= 1.0f) {
        g_engine->Log("gallery: %d frames in %.2f s\n", g_framesSinceLine, g_sinceLine);
        g_framesSinceLine = 0;
        g_sinceLine = 0.0f;
    }
    return g_engine->IsKeyDown(VK_ESCAPE);  // true ends Run
}

void OnRender() {
    g_engine->BeginScene();
    g_engine->ClearColor(kSky);
    g_engine->ClearDepth(1.0f);
    g_engine->SetCamera(Vec3(g_x, 1.2f, g_z), 0.15f, g_yaw, 0.0f);
    g_engine->DrawMeshes(&g_list);
    g_engine->EndScene();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    g_engine = GetEngine();
    if (g_engine->Init()) {
        if (BuildScene()) {
            g_engine->SetUpdateCallback(OnUpdate);
            g_engine->SetRenderCallback(OnRender);
            g_engine->Run();
        } else {
            g_engine->Log("gallery: the scene could not be made\n");
        }
        g_engine->ReleaseTexture(g_stone);
        g_engine->ReleaseTexture(g_wood);
        g_engine->ReleaseTexture(g_sign);
        g_engine->Shutdown();
    }
    g_engine->Release();
    return 0;
}

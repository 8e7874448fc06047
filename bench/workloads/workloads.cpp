#include "workloads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace workloads {

namespace {

const double kPi = 3.14159265358979323846;

// SplitMix64: the same numbers from a seed on every compiler and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1), from the top 53 bits.
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    float Uniform(double low, double high) { return float(low + (high - low) * Unit()); }
    uint32_t Below(uint32_t n) { return uint32_t(Unit() * n); }

private:
    uint64_t state_;
};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A texture of squares of 8 texels in two tints with some grain, opaque,
// made through the engine and owned by the scene.
TextureHandle MakeTexture(OXU* engine, Scene& scene, int width, int height, uint64_t seed) {
    const TextureHandle texture = engine->CreateTexture(uint32_t(width), uint32_t(height));
    if (!texture) return texture;
    scene.textures.push_back(texture);
    uint32_t* texels = static_cast<uint32_t*>(engine->LockTexture(texture, false, 0, 0, 0, 0));
    if (!texels) return texture;
    Random random(seed);
    uint32_t tint[2][3];  // a light and a dark one
    for (uint32_t& c : tint[0]) c = 96 + random.Below(160);
    for (uint32_t& c : tint[1]) c = random.Below(96);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t* c = tint[((x >> 3) ^ (y >> 3)) & 1];
            const uint32_t grain = random.Below(32);
            texels[size_t(y) * size_t(width) + size_t(x)] =
                Argb(255, std::min(255u, c[0] + grain), std::min(255u, c[1] + grain),
                     std::min(255u, c[2] + grain));
        }
    }
    engine->UnlockTexture(texture);
    return texture;
}

Vertex V(float x, float y, float z, uint32_t colour, float u, float v) {
    return Vertex{Vec3(x, y, z), colour, u, v};
}

// Two triangles a, b, c and a, c, d.
void Quad(std::vector<Vertex>& out, const Vertex& a, const Vertex& b, const Vertex& c,
          const Vertex& d) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
    out.push_back(a);
    out.push_back(c);
    out.push_back(d);
}

void AddMesh(Scene& scene, std::vector<Vertex> vertices, TextureHandle texture) {
    scene.vertices.push_back(std::move(vertices));
    scene.meshTextures.push_back(texture);
}

// The world size of one pixel at view depth z under a projection.
float PixelAt(const Projection& projection, float z) {
    return float(2.0 * z * std::tan(projection.fov * kPi / 360.0) / kHeight);
}

// The points of the world behind screen position (px, py) at view depth z,
// for a camera at the origin looking along +z.
Vec3 Unproject(const Projection& projection, double px, double py, float z) {
    const float pixel = PixelAt(projection, z);
    return Vec3(float((px - kWidth / 2.0) * pixel), float((kHeight / 2.0 - py) * pixel), z);
}

// How a quad's corners are coloured: CornerColour(corners, colour, k).
struct QuadColours {
    Corners corners;
    uint32_t colour;
};

// A mesh of one quad of half-sides w and h pixels turned by `turn` about
// screen position (cx, cy), at view depth z, its texture once (times
// uvScale) across it.
void AddScreenQuad(Scene& scene, double cx, double cy, double w, double h, double turn, float z,
                   QuadColours colours, float uvScale, TextureHandle texture) {
    const double cs = std::cos(turn), sn = std::sin(turn);
    const double offsets[4][2] = {{-w, -h}, {-w, h}, {w, h}, {w, -h}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    Vertex v[4];
    for (int k = 0; k < 4; ++k) {
        const double px = cx + offsets[k][0] * cs - offsets[k][1] * sn;
        const double py = cy + offsets[k][0] * sn + offsets[k][1] * cs;
        v[k] = Vertex{Unproject(scene.projection, px, py, z), CornerColour(colours.corners, colours.colour, k),
                      uv[k][0] * uvScale, uv[k][1] * uvScale};
    }
    std::vector<Vertex> quad;
    Quad(quad, v[0], v[1], v[2], v[3]);
    AddMesh(scene, std::move(quad), texture);
}

}  // namespace

uint32_t CornerColour(Corners corners, uint32_t colour, int k) {
    if (corners == Corners::kOneColour) return colour;
    static const uint32_t kTints[4] = {0xFF6060u, 0x60FF60u, 0x6060FFu, 0xFFFFFFu};
    return (colour & 0xFF000000u) | kTints[k % 4];
}

void Scene::Finish() {
    meshes.clear();
    for (size_t m = 0; m < vertices.size(); ++m)
        meshes.push_back(Mesh{vertices[m].data(), int32_t(vertices[m].size()), meshTextures[m]});
}

MeshList Scene::List() { return MeshList{meshes.data(), int32_t(meshes.size())}; }

int64_t Scene::Triangles() const {
    int64_t n = 0;
    for (const auto& v : vertices) n += int64_t(v.size() / 3);
    return n;
}

Scene PerspectiveFloor(OXU* engine, Corners corners) {
    Scene scene;
    scene.name = corners == Corners::kColoured ? "coloured floor" : "perspective floor";
    scene.background = 0x6080A0;
    scene.projection = Projection{60.0f, 0.5f, 2000.0f};
    scene.camera.position = Vec3(0.0f, 2.0f, 0.0f);
    scene.camera.rx = 0.3f;  // looking down: the horizon is a quarter down the screen
    scene.camera.ry = 0.2f;
    const TextureHandle floor = MakeTexture(engine, scene, 256, 256, 11);
    const TextureHandle wall = MakeTexture(engine, scene, 128, 128, 12);
    // The plane reaches behind the camera: the near plane cuts it.
    auto colour = [&](int k) { return CornerColour(corners, 0xFFFFFFFFu, k); };
    const float x0 = -1000.0f, x1 = 1000.0f, z0 = -20.0f, z1 = 1200.0f;
    std::vector<Vertex> plane;
    Quad(plane, V(x0, 0, z0, colour(0), x0 / 4, z0 / 4), V(x0, 0, z1, colour(1), x0 / 4, z1 / 4),
         V(x1, 0, z1, colour(2), x1 / 4, z1 / 4), V(x1, 0, z0, colour(3), x1 / 4, z0 / 4));
    AddMesh(scene, std::move(plane), floor);
    std::vector<Vertex> wallVertices;
    const float wx0 = -300.0f, wx1 = 500.0f, wz = 1000.0f, top = 80.0f;
    Quad(wallVertices, V(wx0, 0, wz, colour(0), wx0 / 8, 0), V(wx0, top, wz, colour(1), wx0 / 8, -top / 8),
         V(wx1, top, wz, colour(2), wx1 / 8, -top / 8), V(wx1, 0, wz, colour(3), wx1 / 8, 0));
    AddMesh(scene, std::move(wallVertices), wall);
    scene.Finish();
    return scene;
}

Scene ScreenParallelSurface(OXU* engine) {
    Scene scene;
    scene.name = "screen-parallel surface";
    scene.background = 0x6080A0;
    scene.projection = Projection{60.0f, 0.5f, 2000.0f};
    // The floor's texture (the same seed) at the floor's texture scale, one
    // texel to about 1.2 pixels, over the whole screen.
    const TextureHandle texture = MakeTexture(engine, scene, 256, 256, 11);
    const uint32_t white = 0xFFFFFFFFu;
    const float x = 8.0f, y = 6.0f, z = 10.0f;
    std::vector<Vertex> surface;
    Quad(surface, V(-x, -y, z, white, -x / 4, y / 4), V(-x, y, z, white, -x / 4, -y / 4),
         V(x, y, z, white, x / 4, -y / 4), V(x, -y, z, white, x / 4, y / 4));
    AddMesh(scene, std::move(surface), texture);
    scene.Finish();
    return scene;
}

Scene ManyMeshes(OXU* engine, Corners corners) {
    Scene scene;
    scene.name = corners == Corners::kColoured ? "many coloured meshes" : "many meshes";
    scene.background = 0x000000;
    scene.projection = Projection{60.0f, 0.5f, 200.0f};
    const int sizes[8][2] = {{1, 1},     {3, 5},     {16, 16},   {61, 47},
                             {128, 128}, {250, 180}, {512, 256}, {1024, 512}};
    TextureHandle textures[8];
    for (int t = 0; t < 8; ++t)
        textures[t] = MakeTexture(engine, scene, sizes[t][0], sizes[t][1], 100 + uint64_t(t));
    Random random(2);
    for (int m = 0; m < 3000; ++m) {
        const float z = random.Uniform(2.0, 100.0);
        const double cx = random.Uniform(-40.0, kWidth + 40.0);
        const double cy = random.Uniform(-40.0, kHeight + 40.0);
        const double side = random.Uniform(10.0, 70.0);
        const double stretch = std::exp2(random.Uniform(-1.0, 1.0));
        const double w = side * std::sqrt(stretch) / 2, h = side / std::sqrt(stretch) / 2;
        const double turn = random.Uniform(0.0, 2 * kPi);
        const uint32_t alpha = random.Below(2) ? 255u : 128u;
        const uint32_t colour = Argb(alpha, 128 + random.Below(128), 128 + random.Below(128),
                                     128 + random.Below(128));
        const TextureHandle texture = textures[random.Below(8)];
        AddScreenQuad(scene, cx, cy, w, h, turn, z, {corners, colour}, 1.0f, texture);
    }
    scene.Finish();
    return scene;
}

Scene TranslucentQuads(OXU* engine, Corners corners) {
    Scene scene;
    scene.name = corners == Corners::kColoured ? "coloured translucent quads" : "translucent quads";
    scene.background = 0x304050;
    scene.projection = Projection{60.0f, 0.5f, 200.0f};
    const TextureHandle texture = MakeTexture(engine, scene, 256, 256, 31);
    Random random(3);
    for (int m = 0; m < 40; ++m) {
        const float z = random.Uniform(5.0, 50.0);
        const double cx = random.Uniform(0.0, kWidth), cy = random.Uniform(0.0, kHeight);
        const double w = random.Uniform(100.0, 250.0), h = random.Uniform(80.0, 200.0);
        AddScreenQuad(scene, cx, cy, w, h, 0.0, z, {corners, 0xA0E0C0A0u}, 2.0f, texture);
    }
    scene.Finish();
    return scene;
}

Scene DenseMesh(OXU* engine) {
    Scene scene;
    scene.name = "dense mesh";
    scene.background = 0x000000;
    scene.projection = Projection{60.0f, 1.0f, 500.0f};
    const TextureHandle backdrop = MakeTexture(engine, scene, 256, 256, 21);
    const TextureHandle ground = MakeTexture(engine, scene, 64, 64, 22);
    // 300 by 200 cells of 0.25 seen from above at a slant.
    const int nx = 300, nz = 200;
    const float cell = 0.25f;
    const float width = nx * cell, depth = nz * cell;
    const float pitch = 1.25f, distance = 50.0f;
    scene.camera.rx = pitch;
    scene.camera.position =
        Vec3(0.0f, distance * std::sin(pitch), depth / 2 - distance * std::cos(pitch));
    const uint32_t white = 0xFFFFFFFFu;
    std::vector<Vertex> under;
    const float b = 200.0f, by = -4.0f;
    Quad(under, V(-b, by, -b, white, -b / 2, -b / 2), V(-b, by, b, white, -b / 2, b / 2),
         V(b, by, b, white, b / 2, b / 2), V(b, by, -b, white, b / 2, -b / 2));
    AddMesh(scene, std::move(under), backdrop);

    Random random(3);
    std::vector<float> height(size_t(nx + 1) * (nz + 1));
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = i * cell - width / 2, z = j * cell;
            height[size_t(j) * (nx + 1) + i] =
                float(1.5 * std::sin(x * 0.3) * std::cos(z * 0.25) +
                      0.4 * std::sin(0.9 * x + 1.3 * z) + random.Uniform(-0.1, 0.1));
        }
    auto point = [&](int i, int j) {
        const float x = i * cell - width / 2, z = j * cell;
        const float y = height[size_t(j) * (nx + 1) + i];
        const float t = std::min(1.0f, std::max(0.0f, (y + 2.0f) / 4.0f));
        const uint32_t colour =
            Argb(uint32_t(120 + 100 * t), uint32_t(60 + 180 * t), uint32_t(200 - 80 * t), 60);
        return V(x, y, z, colour, x / 4, z / 4);
    };
    std::vector<Vertex> field;
    field.reserve(size_t(nx) * nz * 6);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i)
            Quad(field, point(i, j), point(i, j + 1), point(i + 1, j + 1), point(i + 1, j));
    AddMesh(scene, std::move(field), ground);
    scene.Finish();
    return scene;
}

Scene Room(OXU* engine) {
    Scene scene;
    scene.name = "room";
    scene.background = 0x000000;
    scene.projection = Projection{75.0f, 0.1f, 100.0f};
    scene.camera.position = Vec3(1.5f, 0.5f, -1.0f);
    scene.camera.rx = 0.35f;
    scene.camera.ry = 0.7f;
    scene.camera.rz = 0.4f;
    const TextureHandle textures[3] = {MakeTexture(engine, scene, 256, 256, 31),
                                       MakeTexture(engine, scene, 128, 128, 32),
                                       MakeTexture(engine, scene, 200, 150, 33)};
    const float x0 = -8, x1 = 8, y0 = -2, y1 = 4, z0 = -6, z1 = 12;
    const uint32_t white = 0xFFFFFFFFu;
    // Each wall's corners and the two coordinates its texture follows.
    struct Wall {
        float p[4][3];
        int u, v;
    };
    const Wall walls[6] = {
        {{{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, 2, 1},  // left
        {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, 2, 1},  // right
        {{{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}}, 0, 2},  // floor
        {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, 0, 2},  // ceiling
        {{{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}}, 0, 1},  // front
        {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, 0, 1},  // back
    };
    for (int w = 0; w < 6; ++w) {
        Vertex v[4];
        for (int k = 0; k < 4; ++k) {
            const float* p = walls[w].p[k];
            v[k] = V(p[0], p[1], p[2], white, p[walls[w].u] / 2, -p[walls[w].v] / 2);
        }
        std::vector<Vertex> wall;
        Quad(wall, v[0], v[1], v[2], v[3]);
        AddMesh(scene, std::move(wall), textures[w % 3]);
    }
    // A vertical pane a quarter of a unit beside the eye, turned half a
    // radian from the view, from the floor to the ceiling and far behind.
    const float along = 0.7f + 0.5f;
    const float dx = std::sin(along), dz = std::cos(along);
    const float nx = dz, nz = -dx;
    const Vec3& eye = scene.camera.position;
    const float px = eye.x + 0.25f * nx, pz = eye.z + 0.25f * nz, reach = 30.0f;
    const uint32_t pane = Argb(100, 150, 200, 255);
    std::vector<Vertex> glass;
    Quad(glass, V(px - reach * dx, y0, pz - reach * dz, pane, 0, 1),
         V(px - reach * dx, y1, pz - reach * dz, pane, 0, 0),
         V(px + reach * dx, y1, pz + reach * dz, pane, 8, 0),
         V(px + reach * dx, y0, pz + reach * dz, pane, 8, 1));
    AddMesh(scene, std::move(glass), textures[1]);
    scene.Finish();
    return scene;
}

Scene Triangles(OXU* engine, int count) {
    Scene scene;
    scene.name = "triangles";
    scene.projection = Projection{60.0f, 0.5f, 100.0f};
    const TextureHandle texture = MakeTexture(engine, scene, 16, 16, 41);
    Random random(4);
    std::vector<Vertex> mesh;
    mesh.reserve(size_t(count) * 3);
    // Right triangles with legs of 2.5 pixels, turned at random.
    const double leg = 2.5;
    for (int t = 0; t < count; ++t) {
        const double cx = random.Uniform(0.0, kWidth), cy = random.Uniform(0.0, kHeight);
        const double turn = random.Uniform(0.0, 2 * kPi);
        const double cs = std::cos(turn) * leg, sn = std::sin(turn) * leg;
        const float u = random.Uniform(0.0, 1.0), v = random.Uniform(0.0, 1.0);
        const double corners[3][2] = {{0, 0}, {cs, sn}, {-sn, cs}};
        for (const auto& c : corners)
            mesh.push_back(Vertex{Unproject(scene.projection, cx + c[0], cy + c[1], 10.0f),
                                  0xFFFFFFFFu, u + float(c[0] / 16), v + float(c[1] / 16)});
    }
    AddMesh(scene, std::move(mesh), texture);
    scene.Finish();
    return scene;
}

Scene Meshes(OXU* engine, int count) {
    Scene scene;
    scene.name = "meshes";
    scene.projection = Projection{60.0f, 0.5f, 100.0f};
    const TextureHandle texture = MakeTexture(engine, scene, 32, 32, 51);
    Random random(5);
    const uint32_t white = 0xFFFFFFFFu;
    for (int m = 0; m < count; ++m) {
        const double x = random.Uniform(0.0, kWidth - 8), y = random.Uniform(0.0, kHeight - 8);
        const Vec3 a = Unproject(scene.projection, x, y + 8, 10.0f);
        const Vec3 c = Unproject(scene.projection, x + 8, y, 10.0f);
        std::vector<Vertex> quad;
        Quad(quad, V(a.x, a.y, 10, white, 0, 1), V(a.x, c.y, 10, white, 0, 0),
             V(c.x, c.y, 10, white, 1, 0), V(c.x, a.y, 10, white, 1, 1));
        AddMesh(scene, std::move(quad), texture);
    }
    scene.Finish();
    return scene;
}

Scene Empty() {
    Scene scene;
    scene.name = "empty";
    scene.Finish();
    return scene;
}

void DrawFrame(OXU* engine, Scene& scene) {
    engine->BeginScene();
    engine->ClearColor(scene.background);
    engine->ClearDepth(1.0f);
    engine->SetProjection(scene.projection.fov, scene.projection.nearPlane,
                          scene.projection.farPlane);
    const Camera& c = scene.camera;
    engine->SetCamera(c.position, c.rx, c.ry, c.rz);
    const MeshList list = scene.List();
    if (list.meshCount > 0) engine->DrawMeshes(&list);
    engine->EndScene();
}

void Release(OXU* engine, Scene& scene) {
    for (TextureHandle texture : scene.textures) engine->ReleaseTexture(texture);
    scene.textures.clear();
    scene.meshTextures.clear();
    scene.vertices.clear();
    scene.meshes.clear();
}

namespace {

struct Clip {
    double x, y, z, w;
};

// Rotations as D3DX writes them, for row vectors: p' = p * R.
void RotateX(double a, double& y, double& z) {
    const double c = std::cos(a), s = std::sin(a), y0 = y;
    y = y0 * c - z * s;
    z = y0 * s + z * c;
}
void RotateY(double a, double& x, double& z) {
    const double c = std::cos(a), s = std::sin(a), x0 = x;
    x = x0 * c + z * s;
    z = -x0 * s + z * c;
}
void RotateZ(double a, double& x, double& y) {
    const double c = std::cos(a), s = std::sin(a), x0 = x;
    x = x0 * c - y * s;
    y = x0 * s + y * c;
}

// Keeps the part of a convex polygon where d(point) >= 0.
std::vector<Clip> ClipBy(const std::vector<Clip>& in, double (*d)(const Clip&)) {
    std::vector<Clip> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Clip& a = in[i];
        const Clip& b = in[(i + 1) % in.size()];
        const double da = d(a), db = d(b);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            out.push_back(Clip{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                               a.w + t * (b.w - a.w)});
        }
    }
    return out;
}

// Whether a point exactly on the edge from a to b belongs to the triangle
// on its left: the edge's direction decides, so that two triangles sharing
// the edge do not both count it.
bool Owns(double dx, double dy) { return dy < 0 || (dy == 0 && dx > 0); }

// Pixel centres inside the screen triangle (a, b, c), in any winding. As in
// Direct3D 9, pixel (x, y) has its centre at the integer coordinates.
void CoverTriangle(const double* a, const double* b, const double* c, std::vector<uint8_t>& seen,
                   Coverage& coverage) {
    double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (area == 0) return;
    if (area < 0) std::swap(b, c);
    const double* p[3] = {a, b, c};
    const double minX = std::min({a[0], b[0], c[0]}), maxX = std::max({a[0], b[0], c[0]});
    const double minY = std::min({a[1], b[1], c[1]}), maxY = std::max({a[1], b[1], c[1]});
    const int x0 = std::max(0, int(std::floor(minX)));
    const int x1 = std::min(kWidth - 1, int(std::ceil(maxX)));
    const int y0 = std::max(0, int(std::floor(minY)));
    const int y1 = std::min(kHeight - 1, int(std::ceil(maxY)));
    for (int y = y0; y <= y1; ++y) {
        const double py = y;
        for (int x = x0; x <= x1; ++x) {
            const double px = x;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const double* s = p[e];
                const double* t = p[(e + 1) % 3];
                const double dx = t[0] - s[0], dy = t[1] - s[1];
                const double f = dx * (py - s[1]) - dy * (px - s[0]);
                inside = f > 0 || (f == 0 && Owns(dx, dy));
            }
            if (!inside) continue;
            ++coverage.fragments;
            uint8_t& mark = seen[size_t(y) * kWidth + size_t(x)];
            if (!mark) {
                mark = 1;
                ++coverage.pixels;
            }
        }
    }
}

}  // namespace

Coverage Cover(const MeshList& list, const Camera& camera, const Projection& projection) {
    Coverage coverage;
    std::vector<uint8_t> seen(size_t(kWidth) * kHeight);
    const double yScale = 1.0 / std::tan(double(projection.fov) * kPi / 360.0);
    const double xScale = yScale * kHeight / kWidth;
    const double zn = projection.nearPlane, zf = projection.farPlane;
    for (int m = 0; m < list.meshCount; ++m) {
        const Mesh& mesh = list.meshes[m];
        for (int t = 0; t + 2 < mesh.vertexCount; t += 3) {
            std::vector<Clip> polygon;
            for (int k = 0; k < 3; ++k) {
                const Vec3& p = mesh.vertices[t + k].position;
                // translate(-position) * rotateY(-ry) * rotateX(-rx) * rotateZ(-rz)
                double x = double(p.x) - camera.position.x, y = double(p.y) - camera.position.y,
                       z = double(p.z) - camera.position.z;
                RotateY(-double(camera.ry), x, z);
                RotateX(-double(camera.rx), y, z);
                RotateZ(-double(camera.rz), x, y);
                polygon.push_back(Clip{x * xScale, y * yScale, (z - zn) * zf / (zf - zn), z});
            }
            polygon = ClipBy(polygon, [](const Clip& c) { return c.z; });
            polygon = ClipBy(polygon, [](const Clip& c) { return c.w - c.z; });
            if (polygon.size() < 3) continue;
            std::vector<double> screen;
            for (const Clip& c : polygon) {
                screen.push_back((c.x / c.w + 1.0) * kWidth / 2);
                screen.push_back((1.0 - c.y / c.w) * kHeight / 2);
            }
            for (size_t k = 1; k + 1 < polygon.size(); ++k)
                CoverTriangle(&screen[0], &screen[2 * k], &screen[2 * k + 2], seen, coverage);
        }
    }
    return coverage;
}

Coverage Cover(Scene& scene) { return Cover(scene.List(), scene.camera, scene.projection); }

}  // namespace workloads

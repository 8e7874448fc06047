// Frames of real programs on OXU, built through the engine's interface alone
// so that the same scenes can be timed on any platform the engine runs on.
// Every scene is made from fixed seeds: the same call gives the same
// vertices and texels everywhere.
#pragma once

#include "oxu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace workloads {

const int kWidth = 800, kHeight = 600;

struct Camera {
    Vec3 position;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
};

struct Projection {
    float fov = 60.0f;  // degrees, vertical
    float nearPlane = 0.5f;
    float farPlane = 1000.0f;
};

// One frame: the clear colour, the projection and camera, and the meshes
// in drawing order. A scene owns its vertices and the textures it made.
struct Scene {
    std::string name;
    uint32_t background = 0x202020;
    Projection projection;
    Camera camera;
    std::vector<std::vector<Vertex>> vertices;  // one array a mesh
    std::vector<TextureHandle> meshTextures;    // the texture of each mesh
    std::vector<TextureHandle> textures;        // made for the scene
    std::vector<Mesh> meshes;                   // filled by Finish

    // Points meshes at the vertex arrays; called by the builders last.
    void Finish();
    MeshList List();
    int64_t Triangles() const;
};

// How the corners of a mesh's triangles are coloured: one colour for the
// whole mesh, or a colour each (with the mesh's one alpha).
enum class Corners { kOneColour, kColoured };

// The colour of corner k of a mesh whose one colour is `colour`: that
// colour, or one of four tints of it, its alpha kept.
uint32_t CornerColour(Corners corners, uint32_t colour, int k);

// One textured plane receding to the horizon under a pitched camera, most
// of the screen, and a wall in the distance.
Scene PerspectiveFloor(OXU* engine, Corners corners = Corners::kOneColour);
// The floor's texture and state on a surface parallel to the screen, all
// of it: the per-pixel reference for the floor.
Scene ScreenParallelSurface(OXU* engine);
// 3,000 one-quad meshes at random depths and places, 8 textures from 1 by 1
// to 1024 by 512, vertex alpha 255 or 128, in random order: overdraw of
// about twelve.
Scene ManyMeshes(OXU* engine, Corners corners = Corners::kOneColour);
// 40 large translucent textured quads (alpha 0xA0), a few hundred pixels a
// side, overlapping at random places and depths: what a program of panels
// and windows draws.
Scene TranslucentQuads(OXU* engine, Corners corners);
// A height field of 120,000 translucent triangles of about 3 pixels each
// over a textured backdrop.
Scene DenseMesh(OXU* engine);
// Six large walls around the camera, which is pitched and rolled: the walls
// cross the near plane; a translucent pane passes beside the eye.
Scene Room(OXU* engine);
// One mesh of `count` opaque triangles of about 3 pixels at random places.
Scene Triangles(OXU* engine, int count);
// `count` meshes of one quad of about 64 pixels each at random places.
Scene Meshes(OXU* engine, int count);
// The clears and the presentation alone.
Scene Empty();

// BeginScene, the clears, the projection and camera, DrawMeshes, EndScene.
void DrawFrame(OXU* engine, Scene& scene);
// Gives the scene's textures back to the engine.
void Release(OXU* engine, Scene& scene);

// The pixels a list draws on the 800 by 600 screen, counted in double
// precision from the documented transforms (near and far planes clipped,
// pixel centres inside a triangle): every triangle's pixels, overdraw
// included (fragments), and the pixels drawn at least once.
struct Coverage {
    int64_t fragments = 0;
    int64_t pixels = 0;
};
Coverage Cover(const MeshList& list, const Camera& camera, const Projection& projection);
Coverage Cover(Scene& scene);

}  // namespace workloads

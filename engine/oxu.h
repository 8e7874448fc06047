// OXU: a compact real-time 3D engine over Win32 and Direct3D 9.
// The application reaches it only through the abstract interface OXU,
// obtained with GetEngine and given back with Release.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
// Counts the implicit this: the format is argument 2, the values start at 3.
#define OXU_PRINTF_FORMAT __attribute__((format(printf, 2, 3)))
#else
#define OXU_PRINTF_FORMAT
#endif

struct Vec3 {
    float x, y, z;
    Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

// Returns true to end the frame loop.
typedef bool (*UpdateCallback)();
typedef void (*RenderCallback)();

// Copied byte for byte into vertex buffers of the format XYZ | DIFFUSE | TEX1.
struct Vertex {
    Vec3 position;
    uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(Vertex) == 24, "Vertex must match its 24-byte vertex format");

typedef IDirect3DTexture9* TextureHandle;

struct Mesh {
    Vertex* vertices;
    int32_t vertexCount;
    TextureHandle texture;
};

struct MeshList {
    Mesh* meshes;
    int32_t meshCount;
};

class OXU {
public:
    virtual void Release() = 0;
    virtual bool Init() = 0;
    virtual bool Run() = 0;
    virtual void Shutdown() = 0;
    virtual void Log(const char* format, ...) OXU_PRINTF_FORMAT = 0;
    virtual void SetUpdateCallback(UpdateCallback callback) = 0;
    virtual void SetRenderCallback(RenderCallback callback) = 0;
    virtual void ClearColor(uint32_t colour) = 0;
    virtual void ClearDepth(float depth) = 0;
    virtual void ClearStencil(uint32_t stencil) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void DrawMeshes(const MeshList* list) = 0;
    virtual void SetProjection(float fov, float nearPlane, float farPlane) = 0;
    virtual void SetCamera(Vec3 position, float rx, float ry, float rz) = 0;
    virtual void LookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                        float targetZ) = 0;
    virtual TextureHandle CreateTexture(uint32_t width, uint32_t height) = 0;
    virtual void* LockTexture(TextureHandle texture, bool readOnly, int32_t x, int32_t y,
                              int32_t width, int32_t height) = 0;
    virtual void UnlockTexture(TextureHandle texture) = 0;
    virtual void ReleaseTexture(TextureHandle texture) = 0;
    virtual float GetFrameTime() = 0;
    virtual bool IsKeyDown(int32_t key) = 0;

protected:
    ~OXU() = default;
};

// Returns the shared engine instance, creating it on first use; every call
// counts one reference, given back with Release.
OXU* GetEngine();

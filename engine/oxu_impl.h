// The one implementation of OXU and the engine module's shared state.
#pragma once

#include "oxu.h"

#include <d3dx9.h>
#include <mmsystem.h>

#include <string>

class OXU_Impl final : public OXU {
public:
    OXU_Impl();
    ~OXU_Impl();
    OXU_Impl(const OXU_Impl&) = delete;
    OXU_Impl& operator=(const OXU_Impl&) = delete;

    void Release() override;
    bool Init() override;
    bool Run() override;
    void Shutdown() override;
    void Log(const char* format, ...) override OXU_PRINTF_FORMAT;
    void SetUpdateCallback(UpdateCallback callback) override;
    void SetRenderCallback(RenderCallback callback) override;
    void ClearColor(uint32_t colour) override;
    void ClearDepth(float depth) override;
    void ClearStencil(uint32_t stencil) override;
    void BeginScene() override;
    void EndScene() override;
    void DrawMeshes(const MeshList* list) override;
    void SetProjection(float fov, float nearPlane, float farPlane) override;
    void SetCamera(Vec3 position, float rx, float ry, float rz) override;
    void LookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                float targetZ) override;
    TextureHandle CreateTexture(uint32_t width, uint32_t height) override;
    void* LockTexture(TextureHandle texture, bool readOnly, int32_t x, int32_t y, int32_t width,
                      int32_t height) override;
    void UnlockTexture(TextureHandle texture) override;
    void ReleaseTexture(TextureHandle texture) override;
    float GetFrameTime() override;
    bool IsKeyDown(int32_t key) override;

    // Instance record.
    int32_t width;
    int32_t height;
    std::string title;
    HINSTANCE instance;
    HWND window;
    uint32_t lastFrameTime;
    float frameTime;
    UpdateCallback updateCallback;
    RenderCallback renderCallback;
    IDirect3D9* direct3D;
    IDirect3DDevice9* device;
    D3DPRESENT_PARAMETERS presentParams;
    D3DXMATRIX view;
    D3DXMATRIX projection;

private:
    bool CreateDeviceAndState();
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

extern OXU_Impl* s_instance;
extern int32_t s_refCount;

extern const char* const kWindowClassName;

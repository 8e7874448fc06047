#include "device_frame.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>

#include "compare.h"
#include "device_calls.h"
#include "raster.h"
#include "demo_scene.h"
#include "fixed_states.h"
#include "host_stub.h"

namespace reference {
namespace {

// SetProjection(80, 1, 1000) and SetCamera(position, 0, yaw, 0), in float.
void SetTransforms(IDirect3DDevice9* device, float x, float z, float yaw) {
    D3DXMATRIX projection, translation, rotationX, rotationY, rotationZ, view;
    const float aspect = static_cast<float>(static_cast<double>(kDemoWidth) / kDemoHeight);
    D3DXMatrixPerspectiveFovLH(&projection, 80.0f * 0.017453292f, aspect, 1.0f, 1000.0f);
    D3DXMatrixTranslation(&translation, -x, -0.0f, -z);
    D3DXMatrixRotationX(&rotationX, -0.0f);
    D3DXMatrixRotationY(&rotationY, -yaw);
    D3DXMatrixRotationZ(&rotationZ, -0.0f);
    D3DXMatrixMultiply(&view, &translation, &rotationY);
    D3DXMatrixMultiply(&view, &view, &rotationX);
    D3DXMatrixMultiply(&view, &view, &rotationZ);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
}

IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(kDemoTextureSize, kDemoTextureSize, 0, D3DUSAGE_AUTOGENMIPMAP,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    const std::vector<uint32_t> texels = DemoTexels();
    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    for (int y = 0; y < kDemoTextureSize; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                    texels.data() + size_t(y) * kDemoTextureSize, size_t(kDemoTextureSize) * 4);
    texture->UnlockRect(0);
    return texture;
}

// Clears to `background` and depth 1, draws the squares, reads the frame back.
bool DrawAndRead(IDirect3DDevice9* device, IDirect3DTexture9* texture, D3DCOLOR background,
                 std::vector<uint32_t>* pixels) {
    if (FAILED(device->BeginScene())) return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetTexture(0, texture);
    bool drawn = false;
    if (!DrawThroughBuffer(device, DemoVertices(), &drawn) || !drawn ||
        FAILED(device->EndScene()))
        return false;
    return ReadBackAndPresent(device, kDemoWidth, kDemoHeight, pixels);
}

}  // namespace

DeviceFrame DrawDemoOnDevice(float cameraX, float cameraZ, float yaw) {
    DeviceFrame frame;
    const HWND window = hoststub::MakeWindow(kDemoWidth, kDemoHeight);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = CreateWindowedDevice(d3d, window, kDemoWidth, kDemoHeight);
    if (!device) {
        frame.error = "no device";
    } else {
        SetEngineFixedStates(device);
        SetTransforms(device, cameraX, cameraZ, yaw);
        IDirect3DTexture9* texture = MakeTexture(device);
        std::vector<uint32_t> coveragePass;
        if (!texture)
            frame.error = "no texture";
        else if (!DrawAndRead(device, texture, 0xFF000000u | (kDemoBackground & 0xFFFFFFu),
                              &frame.colour))
            frame.error = "the textured pass failed";
        // Without a texture the stage gives the white diffuse colour.
        else if (!DrawAndRead(device, nullptr, 0xFF000000u, &coveragePass))
            frame.error = "the coverage pass failed";
        else
            frame.covered = CoverageAgainst(coveragePass, 0xFF000000u);
        if (texture) texture->Release();
        device->Release();
    }
    if (d3d) d3d->Release();
    hoststub::DestroyWindow(window);
    return frame;
}

namespace {

struct NamedSet {
    const char* name;
    raster::InstructionSet set;
};
const NamedSet kSets[] = {{"avx2", raster::InstructionSet::Avx2},
                          {"sse2", raster::InstructionSet::Sse2},
                          {"portable", raster::InstructionSet::Portable}};

}  // namespace

std::vector<DrawingPath> DrawingPaths() {
    const raster::InstructionSet current = raster::CurrentInstructionSet();
    std::vector<DrawingPath> paths;
    for (const NamedSet& s : kSets)
        if (raster::SetInstructionSet(s.set)) paths.push_back({s.name, 0});
    raster::SetInstructionSet(current);
    if (!paths.empty())
        for (unsigned threads : {1u, 2u, 8u}) paths.push_back({paths[0].instructionSet, threads});
    return paths;
}

bool UseDrawingPath(const DrawingPath& path) {
    hoststub::SetDrawingThreads(path.threads);
    for (const NamedSet& s : kSets)
        if (path.instructionSet == s.name) return raster::SetInstructionSet(s.set);
    return false;
}

}  // namespace reference

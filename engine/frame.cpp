// Clears, the scene bracket with presentation, and the transforms.
#include "oxu_impl.h"

void OXU_Impl::ClearColor(uint32_t colour) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colour | 0xFF000000u, 1.0f, 0);
}

void OXU_Impl::ClearDepth(float depth) {
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, depth, 0);
}

void OXU_Impl::ClearStencil(uint32_t stencil) {
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.0f, stencil);
}

void OXU_Impl::BeginScene() { device->BeginScene(); }

// The frame is presented even when the device reports a failed EndScene.
void OXU_Impl::EndScene() {
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void OXU_Impl::SetProjection(float fov, float nearPlane, float farPlane) {
    const float degreesToRadians = 0.017453292f;
    const float fovY = fov * degreesToRadians;
    const float aspect = static_cast<float>(static_cast<double>(width) / height);
    D3DXMatrixPerspectiveFovLH(&projection, fovY, aspect, nearPlane, farPlane);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// view = T(-position) * RY(-ry) * RX(-rx) * RZ(-rz): yaw first, then pitch, then roll.
void OXU_Impl::SetCamera(Vec3 position, float rx, float ry, float rz) {
    D3DXMATRIX translation, rotationX, rotationY, rotationZ;
    D3DXMatrixTranslation(&translation, -position.x, -position.y, -position.z);
    D3DXMatrixRotationX(&rotationX, -rx);
    D3DXMatrixRotationY(&rotationY, -ry);
    D3DXMatrixRotationZ(&rotationZ, -rz);
    D3DXMatrixMultiply(&view, &translation, &rotationY);
    D3DXMatrixMultiply(&view, &view, &rotationX);
    D3DXMatrixMultiply(&view, &view, &rotationZ);
    device->SetTransform(D3DTS_VIEW, &view);
}

void OXU_Impl::LookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                      float targetZ) {
    const D3DXVECTOR3 eye(eyeX, eyeY, eyeZ);
    const D3DXVECTOR3 target(targetX, targetY, targetZ);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &view);
}

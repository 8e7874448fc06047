// DrawPrimitive: vertices from the stream through world, view and
// projection (or from screen space) into the renderer core.
#include <algorithm>
#include <cstring>
#include <new>

#include "device.h"
#include "texture.h"
#include "vertex_buffer.h"
#include "vertex_format.h"

namespace d3d9 {
namespace {

// Triangles of a draw handed to the renderer at once: eight of its chunks.
constexpr UINT kPartTriangles = 2048;

void Multiply(const float a[4][4], const float b[4][4], float out[4][4]) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row][col] = a[row][0] * b[0][col] + a[row][1] * b[1][col] +
                            a[row][2] * b[2][col] + a[row][3] * b[3][col];
}

template <typename T>
T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One channel of the lit colour: emissive + ambient light times ambient
// material, clamped, in 8 bits rounded to nearest.
uint32_t LitChannel(uint32_t emissive, uint32_t light, uint32_t material) {
    const uint32_t sum = emissive * 255 + light * material;  // in units of 1/65025
    return std::min<uint32_t>(255, (sum + 127) / 255);
}

// Lighting on and no lights enabled: only the emissive and ambient terms
// remain; alpha is that of the diffuse material.
struct Lighting {
    bool on;
    uint32_t ambientLight;
    DWORD diffuseSource, ambientSource, emissiveSource;
};

uint32_t MaterialColour(DWORD source, uint32_t colour1, uint32_t colour2, bool has1, bool has2) {
    // The material itself is black: the device has no SetMaterial.
    if (source == D3DMCS_COLOR1 && has1) return colour1;
    if (source == D3DMCS_COLOR2 && has2) return colour2;
    return 0;
}

uint32_t Light(const Lighting& l, uint32_t diffuse, uint32_t specular, bool hasDiffuse,
               bool hasSpecular) {
    const uint32_t d = MaterialColour(l.diffuseSource, diffuse, specular, hasDiffuse, hasSpecular);
    const uint32_t a = MaterialColour(l.ambientSource, diffuse, specular, hasDiffuse, hasSpecular);
    const uint32_t e = MaterialColour(l.emissiveSource, diffuse, specular, hasDiffuse, hasSpecular);
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= LitChannel((e >> shift) & 0xFF, (l.ambientLight >> shift) & 0xFF,
                          (a >> shift) & 0xFF)
               << shift;
    return out;
}

}  // namespace

void Device::UpdateTransform() {
    float worldView[4][4];
    Multiply(world_.m, view_.m, worldView);
    Multiply(worldView, projection_.m, clipFromModel_);
    transformDirty_ = false;
}

void Device::MakeVertices(const uint8_t* first, size_t count, raster::ClipVertex* made) const {
    const VertexLayout& layout = layout_;
    const size_t stride = streamStride_;

    Lighting lighting{};
    lighting.on = !layout.transformed && states_.render[D3DRS_LIGHTING] != FALSE;
    const bool colourVertex = states_.render[D3DRS_COLORVERTEX] != FALSE;
    lighting.ambientLight = states_.render[D3DRS_AMBIENT];
    lighting.diffuseSource = colourVertex ? states_.render[D3DRS_DIFFUSEMATERIALSOURCE] : 0;
    lighting.ambientSource = colourVertex ? states_.render[D3DRS_AMBIENTMATERIALSOURCE] : 0;
    lighting.emissiveSource = colourVertex ? states_.render[D3DRS_EMISSIVEMATERIALSOURCE] : 0;
    const DWORD texIndex = states_.stage[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    const int texOffset = int(texIndex) < layout.texCoordCount ? layout.texCoord[texIndex] : -1;
    const bool texHasV = texOffset >= 0 && layout.texCoordFloats[texIndex] >= 2;

    // Screen positions go back to clip space so that the renderer's viewport
    // transform returns them where they were.
    const float vx = float(viewport_.X), vy = float(viewport_.Y);
    const float halfW = float(viewport_.Width) * 0.5f, halfH = float(viewport_.Height) * 0.5f;
    const float zRange = viewport_.MaxZ - viewport_.MinZ;

    // Model positions are left for the renderer to transform.
    const bool plain =
        !layout.transformed && !lighting.on && layout.diffuse >= 0 && texOffset >= 0 && texHasV;
    if (plain) {
        // The usual vertex, model position, colour and a pair of texture
        // coordinates, unlit: read straight, with the offsets in registers
        // (the stores below could otherwise alias the layout's fields).
        const int diffuseAt = layout.diffuse;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* at = first + i * stride;
            raster::ClipVertex& v = made[i];
            v.x = Read<float>(at);
            v.y = Read<float>(at + 4);
            v.z = Read<float>(at + 8);
            v.w = 1.0f;
            v.diffuse = Read<uint32_t>(at + diffuseAt);
            v.u = Read<float>(at + texOffset);
            v.v = Read<float>(at + texOffset + 4);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* at = first + i * stride;
        raster::ClipVertex& v = made[i];
        const float x = Read<float>(at), y = Read<float>(at + 4), z = Read<float>(at + 8);
        if (layout.transformed) {
            const float rhw = Read<float>(at + 12);
            const float w = rhw > 0.0f ? 1.0f / rhw : 1.0f;
            v.x = ((x - vx) / halfW - 1.0f) * w;
            v.y = (1.0f - (y - vy) / halfH) * w;
            v.z = (zRange != 0.0f ? (z - viewport_.MinZ) / zRange : 0.0f) * w;
            v.w = w;
        } else {
            v.x = x;
            v.y = y;
            v.z = z;
            v.w = 1.0f;
        }
        // A vertex without a diffuse colour is opaque white.
        const uint32_t diffuse = layout.diffuse >= 0 ? Read<uint32_t>(at + layout.diffuse)
                                                     : 0xFFFFFFFFu;
        const uint32_t specular = layout.specular >= 0 ? Read<uint32_t>(at + layout.specular) : 0;
        v.diffuse = lighting.on ? Light(lighting, diffuse, specular, layout.diffuse >= 0,
                                        layout.specular >= 0)
                                : diffuse;
        v.u = texOffset >= 0 ? Read<float>(at + texOffset) : 0.0f;
        v.v = texHasV ? Read<float>(at + texOffset + 4) : 0.0f;
    }
}

void Device::AssembleTriangles(D3DPRIMITIVETYPE type, const uint8_t* first, UINT from, UINT count,
                               raster::ClipVertex* list) {
    const size_t stride = streamStride_;
    // Vertices are made once each, then strips and fans are expanded to a
    // list.
    if (type == D3DPT_TRIANGLELIST) {
        MakeVertices(first + size_t(from) * 3 * stride, size_t(count) * 3, list);
    } else if (type == D3DPT_TRIANGLESTRIP) {
        // Triangle t is made of vertices t, t + 1 and t + 2.
        const raster::ClipVertex* made = scratch_.data();
        MakeVertices(first + size_t(from) * stride, size_t(count) + 2, scratch_.data());
        // Every second triangle of a strip is turned back to the first's winding.
        for (UINT t = 0; t < count; ++t) {
            const bool odd = ((from + t) & 1) != 0;
            list[3 * t] = made[t + (odd ? 1 : 0)];
            list[3 * t + 1] = made[t + (odd ? 0 : 1)];
            list[3 * t + 2] = made[t + 2];
        }
    } else {
        // Triangle t of a fan is made of vertices 0, t + 1 and t + 2.
        const raster::ClipVertex* made = scratch_.data();
        MakeVertices(first, 1, scratch_.data());
        MakeVertices(first + (size_t(from) + 1) * stride, size_t(count) + 1, scratch_.data() + 1);
        for (UINT t = 0; t < count; ++t) {
            list[3 * t] = made[0];
            list[3 * t + 1] = made[t + 1];
            list[3 * t + 2] = made[t + 2];
        }
    }
    if (states_.render[D3DRS_SHADEMODE] == D3DSHADE_FLAT) {
        // The first vertex of each triangle gives its colour.
        for (size_t t = 0; t < size_t(count) * 3; t += 3)
            list[t + 1].diffuse = list[t + 2].diffuse = list[t].diffuse;
    }
}

HRESULT STDMETHODCALLTYPE Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                                UINT PrimitiveCount) {
    if (!inScene_ || !stream_ || fvf_ == 0) return D3DERR_INVALIDCALL;
    uint64_t vertexCount;
    switch (PrimitiveType) {
        case D3DPT_TRIANGLELIST: vertexCount = uint64_t{PrimitiveCount} * 3; break;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: vertexCount = uint64_t{PrimitiveCount} + 2; break;
        default: return D3DERR_INVALIDCALL;  // points and lines are not drawn by this device
    }
    if (PrimitiveCount == 0) return D3D_OK;
    const VertexLayout& layout = layout_;
    if (streamStride_ < UINT(layout.size)) return D3DERR_INVALIDCALL;
    // The last vertex read must end inside the buffer.
    const uint64_t firstByte = uint64_t{streamOffset_} + uint64_t{StartVertex} * streamStride_;
    const uint64_t end = firstByte + (vertexCount - 1) * streamStride_ + uint64_t(layout.size);
    if (end > stream_->length()) return D3DERR_INVALIDCALL;

    if (pipelineDirty_) {
        pipelineResult_ = TranslateStates(states_, !depth_.empty(), &pipeline_);
        pipelineDirty_ = false;
    }
    if (FAILED(pipelineResult_)) return pipelineResult_;
    pipeline_.texture = textures_[0] ? &textures_[0]->PrepareForSampling() : nullptr;
    if (transformDirty_) UpdateTransform();

    // A large draw is handed to the renderer in parts, the same triangles in
    // the same order: its threads set up the first parts while the rest are
    // still read here, and on one thread, where the renderer finishes what
    // it holds early, the vertices made here are set up while they are
    // still in the cache. What is recorded stays within the renderer's
    // bound however large the draw.
    const raster::Target target = MakeTarget();
    const float (*clipFromModel)[4] = layout_.transformed ? nullptr : clipFromModel_;
    // Out of memory, the parts before stay recorded.
    if (PrimitiveType != D3DPT_TRIANGLELIST) {
        try {
            scratch_.resize(size_t(std::min(PrimitiveCount, kPartTriangles)) + 2);
        } catch (const std::bad_alloc&) {
            return OutOfMemory("DrawPrimitive");
        }
    }
    for (UINT from = 0; from < PrimitiveCount;) {
        const UINT count = std::min(PrimitiveCount - from, kPartTriangles);
        raster::ClipVertex* list = renderer_.Reserve(size_t(count) * 3);
        if (!list) return OutOfMemory("DrawPrimitive");
        AssembleTriangles(PrimitiveType, stream_->data() + firstByte, from, count, list);
        if (!renderer_.DrawReserved(target, pipeline_, clipFromModel)) return OutOfMemory("DrawPrimitive");
        from += count;
    }
    return D3D_OK;
}

}  // namespace d3d9

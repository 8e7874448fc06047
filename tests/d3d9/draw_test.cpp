// Drawing: the documented default states, the engine's fixed states,
// primitive types and the draws that are refused.
#include "device_fixture.h"

#include <algorithm>
#include <random>

namespace d3d9test {
namespace {

class DrawTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                        0xFFFFFFFF, 1.0f, 0));
        ASSERT_EQ(D3D_OK, device->BeginScene());
    }
    void TearDown() override {
        if (texture) {
            EXPECT_EQ(0u, texture->Release());
        }
        DeviceTest::TearDown();
    }
    // A texture of w by h texels, bound to stage 0.
    void MakeTexture(int w, int h, const std::vector<D3DCOLOR>& texels) {
        ASSERT_EQ(D3D_OK, device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        texels.data() + y * w, size_t(w) * 4);
        ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
        ASSERT_EQ(D3D_OK, device->SetTexture(0, texture));
    }
    IDirect3DTexture9* texture = nullptr;
};

const D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

TEST_F(DrawTest, AnUntouchedDeviceLightsVerticesToBlack) {
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, kRed));
    EXPECT_EQ(0x000000u, Pixel(32, 24));
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, kRed));
    EXPECT_EQ(0xFF0000u, Pixel(32, 24));
}

TEST_F(DrawTest, LitColoursKeepTheDiffuseAlpha) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0x80FF0000));
    // Black at alpha 0x80 over white: half grey.
    EXPECT_TRUE(ColorMatch(0x7F7F7F, Pixel(32, 24), 1)) << std::hex << Pixel(32, 24);
}

TEST_F(DrawTest, AmbientLightTimesColourSourcedAmbientMaterial) {
    device->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0xFFFF00FF));
    EXPECT_TRUE(ColorMatch(0x800080, Pixel(32, 24), 1)) << std::hex << Pixel(32, 24);
}

TEST_F(DrawTest, CountClockwiseTrianglesAreCulledByDefault) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    std::vector<Vertex> reversed = Quad(-1, 1, 1, -1, 0.5f, kBlue);
    std::swap(reversed[1], reversed[2]);
    std::swap(reversed[4], reversed[5]);
    struct Case {
        DWORD cull;
        D3DCOLOR clockwise, counterClockwise;
    };
    const Case cases[] = {{D3DCULL_CCW, 0x0000FF, 0xFFFFFF},
                          {D3DCULL_CW, 0xFFFFFF, 0x0000FF},
                          {D3DCULL_NONE, 0x0000FF, 0x0000FF}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cull);
        if (!first) device->SetRenderState(D3DRS_CULLMODE, c.cull);
        first = false;
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                            0xFFFFFFFF, 1.0f, 0));
            const std::vector<Vertex> quad =
                pass == 0 ? Quad(-1, 1, 1, -1, 0.5f, kBlue) : reversed;
            ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, quad, 2, kVertexFvf));
            EXPECT_EQ(pass == 0 ? c.clockwise : c.counterClockwise, Pixel(20, 30));
        }
    }
}

TEST_F(DrawTest, NearerGeometryWinsWhateverTheOrder) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 0.5f, -1, 0.25f, kGreen));
    ASSERT_EQ(D3D_OK, DrawQuad(-0.5f, 1, 1, -1, 0.75f, kRed));
    EXPECT_EQ(0x00FF00u, Pixel(24, 24));  // both cover it; the green is nearer
    EXPECT_EQ(0xFF0000u, Pixel(60, 24));
    // Without a depth buffer ZENABLE starts FALSE: the last draw covers.
    device->EndScene();
    Recreate(false);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->BeginScene();
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 0.5f, -1, 0.25f, kGreen));
    ASSERT_EQ(D3D_OK, DrawQuad(-0.5f, 1, 1, -1, 0.75f, kRed));
    EXPECT_EQ(0xFF0000u, Pixel(24, 24));
}

TEST_F(DrawTest, DefaultFilteringIsPointAndTheTextureReplacesTheColour) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    MakeTexture(2, 2, {kRed, kGreen, kBlue, kYellow});
    // Diffuse is ignored by the default stage: colour MODULATE(TEXTURE, CURRENT)
    // with white vertices, alpha SELECTARG1(TEXTURE).
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0xFFFFFFFF));
    const std::vector<D3DCOLOR> pixels = ReadBack();
    // Pixel 31 samples u = 31/64: under LINEAR it would mix both columns.
    EXPECT_EQ(0xFF0000u, pixels[23 * kWidth + 31] & 0xFFFFFF);
    EXPECT_EQ(0x00FF00u, pixels[23 * kWidth + 32] & 0xFFFFFF);
    EXPECT_EQ(0x0000FFu, pixels[24 * kWidth + 31] & 0xFFFFFF);
    EXPECT_EQ(0xFFFF00u, pixels[47 * kWidth + 63] & 0xFFFFFF);
}

TEST_F(DrawTest, TheEngineStatesGiveTheTextureUnderWhite) {
    SetEngineFixedStates(device);
    std::vector<D3DCOLOR> texels(16);
    const D3DCOLOR palette[] = {kRed, kGreen, kBlue, kYellow, 0xFF00FFFF, 0xFFFF00FF,
                                0xFF000000, 0xFF808080};
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = palette[(i * 3) % 8];
    MakeTexture(4, 4, texels);
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0xFFFFFFFF));
    const std::vector<D3DCOLOR> pixels = ReadBack();
    // Texel centres fall on pixels 8, 24, 40, 56 across and 6, 18, 30, 42 down:
    // there LINEAR gives the texel itself.
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            const D3DCOLOR got = pixels[size_t(6 + 12 * ty) * kWidth + size_t(8 + 16 * tx)];
            EXPECT_TRUE(ColorMatch(texels[size_t(ty * 4 + tx)], got, 1))
                << tx << "," << ty << ": " << std::hex << got;
        }
    // Halfway between two texel centres the two are mixed equally (within 2).
    const D3DCOLOR mid = pixels[6 * kWidth + 16];
    EXPECT_TRUE(ColorMatch(0xFF8000, mid, 2)) << std::hex << mid;  // red and yellow
}

TEST_F(DrawTest, AlphaZeroTexelsAreDiscardedByTheEngineStates) {
    SetEngineFixedStates(device);
    MakeTexture(2, 1, {0x00FF0000, 0xFF0000FF});
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0xFFFFFFFF));
    EXPECT_EQ(0xFFFFFFu, Pixel(10, 10));  // the clear colour shows through
    EXPECT_EQ(0x0000FFu, Pixel(50, 10));
}

TEST_F(DrawTest, StripsAndFansCoverWhatTheListDoes) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const Vertex tl{-1, 1, 0.5f, kGreen, 0, 0}, tr{1, 1, 0.5f, kGreen, 0, 0},
        bl{-1, -1, 0.5f, kGreen, 0, 0}, br{1, -1, 0.5f, kGreen, 0, 0};
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLESTRIP, std::vector<Vertex>{tl, tr, bl, br}, 2, kVertexFvf));
    const std::vector<D3DCOLOR> strip = ReadBack();
    for (D3DCOLOR c : strip) ASSERT_EQ(0x00FF00u, c & 0xFFFFFF);
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF,
                                    1.0f, 0));
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLEFAN, std::vector<Vertex>{tl, tr, br, bl}, 2, kVertexFvf));
    EXPECT_EQ(strip, ReadBack());
}

// The triangles of a primitive as a list, each with the vertices and the
// winding the primitive gives it: every second triangle of a strip is turned
// back, and every triangle of a fan has the first vertex.
std::vector<Vertex> AsList(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, UINT count) {
    if (type == D3DPT_TRIANGLELIST) return vertices;
    std::vector<Vertex> list;
    for (UINT t = 0; t < count; ++t) {
        if (type == D3DPT_TRIANGLEFAN) {
            list.insert(list.end(), {vertices[0], vertices[t + 1], vertices[t + 2]});
        } else if (t % 2 == 0) {
            list.insert(list.end(), {vertices[t], vertices[t + 1], vertices[t + 2]});
        } else {
            list.insert(list.end(), {vertices[t + 1], vertices[t], vertices[t + 2]});
        }
    }
    return list;
}

TEST_F(DrawTest, LargeDrawsDrawWhatTheirTrianglesDoInSmallDraws) {
    // Draws of more vertices than the device records at once, and than the
    // renderer holds before it draws what it has, against their triangles
    // as a list in draws of a thousand from one buffer. Triangles of a few
    // pixels at random places, depths and colours; the culled winding and
    // the depth test leave a different picture for any triangle made of the
    // wrong vertices or turned the wrong way.
    const struct {
        const char* name;
        D3DPRIMITIVETYPE type;
        UINT triangles;
        bool flat;
    } kCases[] = {
        {"list", D3DPT_TRIANGLELIST, 100001, false},
        {"flat list", D3DPT_TRIANGLELIST, 30001, true},
        {"strip", D3DPT_TRIANGLESTRIP, 100001, false},
        {"flat strip", D3DPT_TRIANGLESTRIP, 30001, true},
        {"fan", D3DPT_TRIANGLEFAN, 30001, false},
    };
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    std::mt19937 random(7);
    auto uniform = [&random](float low, float high) {
        return low + (high - low) * float(random() >> 8) / float(1 << 24);
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        device->SetRenderState(D3DRS_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        const UINT vertexCount = c.type == D3DPT_TRIANGLELIST ? c.triangles * 3 : c.triangles + 2;
        std::vector<Vertex> vertices(vertexCount);
        // A list's triangles and a strip's run about the screen, a few pixels
        // a side; a fan's reach from the middle to points around it.
        float x = 0, y = 0;
        for (UINT i = 0; i < vertexCount; ++i) {
            if (c.type == D3DPT_TRIANGLEFAN) {
                x = i == 0 ? 0.0f : uniform(-1, 1);
                y = i == 0 ? 0.0f : uniform(-1, 1);
            } else if (c.type == D3DPT_TRIANGLESTRIP || i % 3 != 0) {
                x = std::min(1.0f, std::max(-1.0f, x + uniform(-0.15f, 0.15f)));
                y = std::min(1.0f, std::max(-1.0f, y + uniform(-0.2f, 0.2f)));
            } else {
                x = uniform(-1, 1);
                y = uniform(-1, 1);
            }
            vertices[i] = Vertex{x, y, uniform(0.05f, 0.95f), D3DCOLOR(random()) | 0xFF000000u, 0, 0};
        }

        ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF,
                                        1.0f, 0));
        ASSERT_EQ(D3D_OK, Draw(c.type, vertices, c.triangles, kVertexFvf));
        const std::vector<D3DCOLOR> whole = ReadBack();

        const std::vector<Vertex> list = AsList(c.type, vertices, c.triangles);
        ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF,
                                        1.0f, 0));
        const UINT size = UINT(list.size() * sizeof(Vertex));
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(size, 0, kVertexFvf, D3DPOOL_DEFAULT, &buffer,
                                                     nullptr));
        void* data = nullptr;
        ASSERT_EQ(D3D_OK, buffer->Lock(0, size, &data, 0));
        std::memcpy(data, list.data(), size);
        ASSERT_EQ(D3D_OK, buffer->Unlock());
        ASSERT_EQ(D3D_OK, device->SetStreamSource(0, buffer, 0, sizeof(Vertex)));
        for (UINT t = 0; t < c.triangles; t += 1000)
            ASSERT_EQ(D3D_OK,
                      device->DrawPrimitive(D3DPT_TRIANGLELIST, t * 3, std::min(1000u, c.triangles - t)));
        ASSERT_EQ(0u, buffer->Release());
        const std::vector<D3DCOLOR> inSmallDraws = ReadBack();

        int drawn = 0;
        for (D3DCOLOR colour : whole) drawn += (colour & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_GT(drawn, kWidth * kHeight / 2);  // the pictures are of something
        EXPECT_TRUE(whole == inSmallDraws);
    }
}

TEST_F(DrawTest, ScreenSpaceVerticesAreNeverLitAndLandOnTheirPixels) {
    // Lighting stays on: pre-transformed vertices keep their colour.
    const ScreenVertex a{10, 5, 0.5f, 1, kRed}, b{20, 5, 0.5f, 1, kRed}, c{20, 15, 0.5f, 1, kRed},
        d{10, 15, 0.5f, 1, kRed};
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, std::vector<ScreenVertex>{a, b, c, a, c, d}, 2,
                           kScreenFvf));
    const std::vector<D3DCOLOR> pixels = ReadBack();
    int covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            covered += (pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) == 0xFF0000;
            EXPECT_EQ(inside ? 0xFF0000u : 0xFFFFFFu, pixels[size_t(y) * kWidth + size_t(x)] &
                                                          0xFFFFFF)
                << x << "," << y;
        }
    EXPECT_EQ(100, covered);
}

TEST_F(DrawTest, FlatShadingTakesTheFirstVertexColour) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    std::vector<Vertex> quad = Quad(-1, 1, 1, -1, 0.5f, kGreen);
    quad[1].colour = quad[2].colour = kRed;  // the first triangle: green, red, red
    quad[4].colour = quad[5].colour = kBlue;  // the second: green, blue, blue
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, quad, 2, kVertexFvf));
    for (D3DCOLOR c : ReadBack()) ASSERT_EQ(0x00FF00u, c & 0xFFFFFF);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, quad, 2, kVertexFvf));
    EXPECT_NE(0x00FF00u, Pixel(60, 2));  // near the red corner
}

TEST_F(DrawTest, VerticesWithoutDiffuseAreWhiteAndX8TexturesOpaque) {
    SetEngineFixedStates(device);
    // Alpha 0 in an X8R8G8B8 texture reads as 255: the alpha test keeps it.
    IDirect3DTexture9* x8 = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &x8,
                                            nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, x8->LockRect(0, &locked, nullptr, 0));
    *static_cast<D3DCOLOR*>(locked.pBits) = 0x00204080;
    ASSERT_EQ(D3D_OK, x8->UnlockRect(0));
    ASSERT_EQ(D3D_OK, device->SetTexture(0, x8));
    struct Positioned {
        float x, y, z;
        float u, v;
    };
    const Positioned tl{-1, 1, 0.5f, 0, 0}, tr{1, 1, 0.5f, 0, 0}, br{1, -1, 0.5f, 0, 0};
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, std::vector<Positioned>{tl, tr, br}, 1,
                           D3DFVF_XYZ | D3DFVF_TEX1));
    EXPECT_EQ(0x204080u, Pixel(60, 2));  // the texel times white
    EXPECT_EQ(D3D_OK, device->SetTexture(0, nullptr));
    EXPECT_EQ(0u, x8->Release());
}

TEST_F(DrawTest, NoPrimitivesDrawNothingAndSucceed) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // As for the engine's mesh of one vertex: a buffer of 24 bytes, a count of 0.
    const Vertex one{0, 0, 0.5f, kRed, 0, 0};
    EXPECT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, std::vector<Vertex>{one}, 0, kVertexFvf));
    for (D3DCOLOR c : ReadBack()) ASSERT_EQ(0xFFFFFFu, c & 0xFFFFFF);
}

TEST_F(DrawTest, DrawsPastTheStreamOrWithoutOneAreRefused) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const std::vector<Vertex> quad = Quad(-1, 1, 1, -1, 0.5f, kRed);  // six vertices
    EXPECT_EQ(D3DERR_INVALIDCALL, Draw(D3DPT_TRIANGLELIST, quad, 3, kVertexFvf));
    EXPECT_EQ(D3DERR_INVALIDCALL, Draw(D3DPT_TRIANGLELIST, quad, 2, kVertexFvf, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, Draw(D3DPT_TRIANGLESTRIP, quad, 5, kVertexFvf));
    EXPECT_EQ(D3DERR_INVALIDCALL, Draw(D3DPT_TRIANGLELIST, quad, 0x80000000u, kVertexFvf));
    EXPECT_EQ(D3DERR_INVALIDCALL, Draw(D3DPT_TRIANGLELIST, quad, 1, kVertexFvf, 0xFFFFFFF0u));
    EXPECT_EQ(D3DERR_INVALIDCALL, Draw(D3DPT_LINELIST, quad, 1, kVertexFvf));
    // A stride shorter than the vertex format.
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(144, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr));
    device->SetStreamSource(0, buffer, 0, 16);
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    // An offset that pushes the last vertex past the end.
    device->SetStreamSource(0, buffer, 8, 24);
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
    device->SetStreamSource(0, nullptr, 0, 24);
    EXPECT_EQ(0u, buffer->Release());
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetStreamSource(1, nullptr, 0, 24));
    for (D3DCOLOR c : ReadBack()) ASSERT_EQ(0xFFFFFFu, c & 0xFFFFFF);  // nothing was drawn
}

TEST_F(DrawTest, StatesTheDeviceCannotDrawRefuseTheDraw) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    struct Case {
        int kind;  // 0 render state, 1 stage 0 state, 2 sampler 0 state
        DWORD type, value;
        HRESULT expected;
    };
    const Case cases[] = {
        {0, D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR, D3DERR_INVALIDCALL},
        {0, D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT, D3DERR_INVALIDCALL},
        {0, D3DRS_FILLMODE, D3DFILL_WIREFRAME, D3DERR_INVALIDCALL},
        {1, D3DTSS_COLOROP, 7, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {1, D3DTSS_COLORARG1, D3DTA_TFACTOR, D3DERR_UNSUPPORTEDCOLORARG},
        {1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DERR_UNSUPPORTEDALPHAARG},
        {2, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR, D3DERR_INVALIDCALL},
        {2, D3DSAMP_MAGFILTER, D3DTEXF_NONE, D3DERR_UNSUPPORTEDTEXTUREFILTER},
        // Only level 0 is sampled: mip filtering cannot be done.
        {2, D3DSAMP_MIPFILTER, D3DTEXF_POINT, D3DERR_UNSUPPORTEDTEXTUREFILTER},
        {2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR, D3DERR_UNSUPPORTEDTEXTUREFILTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.kind == 0) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRENDERSTATETYPE(c.type), c.value));
        } else if (c.kind == 1) {
            ASSERT_EQ(D3D_OK, device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(c.type),
                                                           c.value));
        } else {
            ASSERT_EQ(D3D_OK, device->SetSamplerState(0, D3DSAMPLERSTATETYPE(c.type), c.value));
        }
        EXPECT_EQ(c.expected, DrawQuad(-1, 1, 1, -1, 0.5f, kRed));
        // Back to the defaults for the next case.
        device->EndScene();
        Recreate(true);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
        device->BeginScene();
    }
    EXPECT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, kRed));
}

TEST_F(DrawTest, OutOfRangeStatesAreRefused) {
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetRenderState(D3DRENDERSTATETYPE(210), 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTextureStageState(8, D3DTSS_COLOROP, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(33), 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetSamplerState(16, D3DSAMP_MAGFILTER, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTransform(D3DTS_VIEW, nullptr));
    D3DMATRIX m = {};
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTransform(D3DTRANSFORMSTATETYPE(1), &m));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetFVF(D3DFVF_XYZB1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTexture(16, nullptr));
}

TEST_F(DrawTest, WorldViewAndProjectionApplyAsRowVectors) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DMATRIX world = {}, view = {}, projection = {};
    world._11 = world._22 = world._33 = 0.5f;  // half size ...
    world._44 = 1.0f;
    world._41 = 0.5f;                                     // ... moved right
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    view._42 = 0.5f;  // moved up
    projection = view;
    projection._42 = 0.0f;
    projection._22 = 2.0f;  // doubled in height
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // x: [-1, 1] → [0, 1] → pixels 32 to 64; y: [-1, 1] → [-0.5, 0.5] + 0.5 = [0, 1] → ×2 = [0, 2].
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 1.0f, kBlue));
    EXPECT_EQ(0xFFFFFFu, Pixel(31, 10));
    EXPECT_EQ(0x0000FFu, Pixel(32, 0));
    EXPECT_EQ(0x0000FFu, Pixel(63, 23));
    EXPECT_EQ(0xFFFFFFu, Pixel(40, 24));
}

}  // namespace
}  // namespace d3d9test

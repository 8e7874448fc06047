// DrawMeshes: one vertex buffer per mesh, textures set on a change, failures.
#include "engine_fixture.h"

namespace {

class MeshesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine = StartedEngine();
        for (int i = 0; i < 12; ++i)
            vertices[i] = Vertex{Vec3(float(i), float(2 * i), 6.0f), 0xFF000000u + uint32_t(i),
                                 i / 12.0f, 1.0f - i / 12.0f};
    }

    TextureHandle NewTexture() {
        TextureHandle t = engine->CreateTexture(4, 4);
        fake::ClearCalls();
        return t;
    }

    void Draw(std::vector<Mesh> meshes) {
        MeshList list{meshes.data(), static_cast<int32_t>(meshes.size())};
        engine->DrawMeshes(&list);
    }

    OXU_Impl* engine = nullptr;
    Vertex vertices[12];
};

TEST_F(MeshesTest, AnEmptyListOnlySetsTheVertexFormat) {
    for (int32_t count : {0, -3}) {
        fake::ClearCalls();
        MeshList list{nullptr, count};
        engine->DrawMeshes(&list);
        EXPECT_EQ(fake::Calls(), Calls{"SetFVF(0x142)"});
        EXPECT_EQ(fake::DebugOutput(), Calls{});
    }
}

TEST_F(MeshesTest, OneTexturedMeshIsCopiedDrawnAndItsBufferReleased) {
    TextureHandle texture = NewTexture();
    Draw({Mesh{vertices, 12, texture}});
    EXPECT_EQ(fake::Calls(),
              (Calls{"SetFVF(0x142)", "SetTexture(0, tex1)", "CreateVertexBuffer(288, 0, 0x142, 0)",
                     "IDirect3DVertexBuffer9::Lock(vb1, 0, 288, 0)",
                     "IDirect3DVertexBuffer9::Unlock(vb1)", "SetStreamSource(0, vb1, 0, 24)",
                     "DrawPrimitive(4, 0, 4)", "IDirect3DVertexBuffer9::Release(vb1)"}));
    ASSERT_EQ(fake::Draws().size(), 1u);
    const fake::Draw& draw = fake::Draws()[0];
    ASSERT_EQ(draw.vertexData.size(), sizeof vertices);
    EXPECT_EQ(std::memcmp(draw.vertexData.data(), vertices, sizeof vertices), 0);
    EXPECT_EQ(draw.texture, "tex1");
    EXPECT_EQ(fake::LiveObjects(), 3);  // Direct3D, the device and the texture
}

TEST_F(MeshesTest, LeftoverVerticesAreCopiedButNotDrawn) {
    struct Case {
        int32_t count;
        const char* create;
        const char* draw;
    } cases[] = {{4, "CreateVertexBuffer(96, 0, 0x142, 0)", "DrawPrimitive(4, 0, 1)"},
                 {2, "CreateVertexBuffer(48, 0, 0x142, 0)", "DrawPrimitive(4, 0, 0)"},
                 {1, "CreateVertexBuffer(24, 0, 0x142, 0)", "DrawPrimitive(4, 0, 0)"}};
    for (const Case& c : cases) {
        fake::ClearCalls();
        Draw({Mesh{vertices, c.count, nullptr}});
        EXPECT_EQ(fake::Only({"CreateVertexBuffer", "DrawPrimitive"}), (Calls{c.create, c.draw}));
        const fake::Draw& draw = fake::Draws().back();
        ASSERT_EQ(draw.vertexData.size(), size_t(c.count) * 24);
        EXPECT_EQ(std::memcmp(draw.vertexData.data(), vertices, size_t(c.count) * 24), 0);
    }
}

TEST_F(MeshesTest, CountsThatMakeNoBufferAreACreationFailure) {
    struct Case {
        int32_t count;
        Calls created;
    } cases[] = {
        {0, {"CreateVertexBuffer(0, 0, 0x142, 0)"}},  // the device refuses 0 bytes
        {178956970, {"CreateVertexBuffer(4294967280, 0, 0x142, 0)"}},  // fits 32 bits
        {178956971, {}},  // 24 times it does not fit 32 bits
        {-1, {}},
        {INT32_MIN, {}},
    };
    TextureHandle texture = NewTexture();
    for (const Case& c : cases) {
        fake::ClearCalls();
        Draw({Mesh{vertices, c.count, texture}, Mesh{vertices, 3, texture}});
        EXPECT_EQ(fake::Only({"CreateVertexBuffer", "DrawPrimitive"}), c.created) << c.count;
        EXPECT_EQ(fake::DebugOutput(), Calls{"Can't create vertex buffer!"}) << c.count;
    }
    EXPECT_EQ(fake::Draws().size(), 0u);
}

TEST_F(MeshesTest, TheTextureIsSetOnlyWhenItChanges) {
    TextureHandle a = NewTexture(), b = NewTexture();
    struct Case {
        std::vector<TextureHandle> textures;
        Calls set;
    } cases[] = {
        {{a, a, b}, {"SetTexture(0, tex1)", "SetTexture(0, tex2)"}},
        {{a, nullptr, a}, {"SetTexture(0, tex1)", "SetTexture(0, null)", "SetTexture(0, tex1)"}},
        {{nullptr, a}, {"SetTexture(0, tex1)"}},
    };
    for (const Case& c : cases) {
        fake::ClearCalls();
        std::vector<Mesh> meshes;
        for (TextureHandle t : c.textures) meshes.push_back(Mesh{vertices, 3, t});
        Draw(meshes);
        EXPECT_EQ(fake::Only({"SetTexture"}), c.set);
    }
}

TEST_F(MeshesTest, AFirstMeshWithoutTextureKeepsTheEarlierBinding) {
    TextureHandle a = NewTexture();
    Draw({Mesh{vertices, 3, a}});
    fake::ClearCalls();
    Draw({Mesh{vertices, 3, nullptr}});
    EXPECT_EQ(fake::Only({"SetTexture"}), Calls{});
    EXPECT_EQ(fake::Draws().back().texture, "tex1");
}

TEST_F(MeshesTest, ACreationFailureStopsTheListWhereItHappens) {
    fake::script().vertexBufferFailsAt = 3;
    std::vector<Mesh> five(5, Mesh{vertices, 6, nullptr});
    Draw(five);
    EXPECT_EQ(fake::Draws().size(), 2u);
    EXPECT_EQ(fake::Only({"CreateVertexBuffer"}).size(), 3u);
    EXPECT_EQ(fake::Calls().back(), "OutputDebugStringA(...)");
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't create vertex buffer!"});
    EXPECT_EQ(fake::LiveObjects(), 2);  // every buffer made was given back

    // The next call tries the whole list again.
    fake::script().vertexBufferFailsAt = 0;
    Draw(five);
    EXPECT_EQ(fake::Draws().size(), 7u);
}

TEST_F(MeshesTest, ALockFailureReleasesTheBufferAndStops) {
    fake::script().vertexBufferLockFails = true;
    Draw({Mesh{vertices, 6, nullptr}, Mesh{vertices, 6, nullptr}});
    EXPECT_EQ(fake::Calls(),
              (Calls{"SetFVF(0x142)", "CreateVertexBuffer(144, 0, 0x142, 0)",
                     "IDirect3DVertexBuffer9::Lock(vb1, 0, 144, 0)", "OutputDebugStringA(...)",
                     "IDirect3DVertexBuffer9::Release(vb1)"}));
    EXPECT_EQ(fake::DebugOutput(), Calls{"Unable to lock a vertex buffer!"});
    EXPECT_EQ(fake::LiveObjects(), 2);
}

}  // namespace

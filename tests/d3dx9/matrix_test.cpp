// The D3DX matrix functions against their documented definitions.
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

D3DXMATRIX Rows(std::initializer_list<float> values) {
    D3DXMATRIX m;
    int i = 0;
    for (float v : values) m.m[i / 4][i % 4] = v, ++i;
    return m;
}

void ExpectNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-6f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "[" << r << "][" << c << "]";
}

// v' = v * M for the row vector (x, y, z, 1).
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m, float* w = nullptr) {
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c];
    if (w) *w = out[3];
    return D3DXVECTOR3(out[0], out[1], out[2]);
}

TEST(D3DXMatrix, PerspectiveFovLH) {
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, 1.3962634f, 1.3333334f, 1.0f, 1000.0f), &m);
    const float yScale = 1.0f / std::tan(1.3962634f / 2);
    ExpectNear(m, Rows({yScale / 1.3333334f, 0, 0, 0,  //
                        0, yScale, 0, 0,               //
                        0, 0, 1000.0f / 999.0f, 1,     //
                        0, 0, -1000.0f / 999.0f, 0}));
    // The near plane maps to depth 0 and the far plane to depth 1.
    float w;
    EXPECT_NEAR(Transform(D3DXVECTOR3(0, 0, 1), m, &w).z / w, 0.0f, 1e-6f);
    EXPECT_NEAR(Transform(D3DXVECTOR3(0, 0, 1000), m, &w).z / w, 1.0f, 1e-6f);
}

TEST(D3DXMatrix, LookAtLH) {
    D3DXMATRIX m;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    EXPECT_EQ(D3DXMatrixLookAtLH(&m, &eye, &at, &up), &m);
    ExpectNear(m, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}));

    // From anywhere, the eye goes to the origin and the target onto +z.
    const D3DXVECTOR3 eye2(3, 4, -5), at2(-2, 1, 7);
    D3DXMatrixLookAtLH(&m, &eye2, &at2, &up);
    const D3DXVECTOR3 e = Transform(eye2, m), t = Transform(at2, m);
    EXPECT_NEAR(e.x, 0, 1e-5f);
    EXPECT_NEAR(e.y, 0, 1e-5f);
    EXPECT_NEAR(e.z, 0, 1e-5f);
    EXPECT_NEAR(t.x, 0, 1e-5f);
    EXPECT_NEAR(t.y, 0, 1e-5f);
    EXPECT_NEAR(t.z, std::sqrt(25.0f + 9.0f + 144.0f), 1e-4f);
    // Left-handed: the x axis points right of the view direction.
    const D3DXVECTOR3 right = Transform(D3DXVECTOR3(eye2.x + 12, eye2.y, eye2.z + 5), m);
    EXPECT_GT(right.x, 0);
}

TEST(D3DXMatrix, RotationsPlaceSinesAsDocumented) {
    const float a = 0.6f, s = std::sin(a), c = std::cos(a);
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixRotationX(&m, a), &m);
    ExpectNear(m, Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}), 0);
    D3DXMatrixRotationY(&m, a);
    ExpectNear(m, Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}), 0);
    D3DXMatrixRotationZ(&m, a);
    ExpectNear(m, Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);
}

TEST(D3DXMatrix, RotationsTurnClockwiseLookingDownTheirAxis) {
    const float quarter = 1.5707964f;
    struct Case {
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, FLOAT);
        D3DXVECTOR3 from, to;
    } cases[] = {
        {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
        {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& k : cases) {
        D3DXMATRIX m;
        k.rotate(&m, quarter);
        const D3DXVECTOR3 v = Transform(k.from, m);
        EXPECT_NEAR(v.x, k.to.x, 1e-6f);
        EXPECT_NEAR(v.y, k.to.y, 1e-6f);
        EXPECT_NEAR(v.z, k.to.z, 1e-6f);
    }
}

TEST(D3DXMatrix, IdentityOverwritesEveryElement) {
    D3DXMATRIX m = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(D3DXMatrixIdentity(&m), &m);
    ExpectNear(m, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);
}

TEST(D3DXMatrix, TranslationFillsTheFourthRow) {
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixTranslation(&m, 1.5f, -2, 3), &m);
    ExpectNear(m, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2, 3, 1}), 0);
}

TEST(D3DXMatrix, MultiplyIsFirstThenSecondAndMayAlias) {
    const D3DXMATRIX a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const D3DXMATRIX b = Rows({2, 0, 0, 1, 0, 3, 0, 0, 1, 0, 1, 0, 0, 2, 0, 1});
    const D3DXMATRIX ab = Rows({5, 14, 3, 5, 17, 34, 7, 13, 29, 54, 11, 21, 41, 74, 15, 29});
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    ExpectNear(out, ab, 0);
    D3DXMATRIX first = a;
    D3DXMatrixMultiply(&first, &first, &b);
    ExpectNear(first, ab, 0);
    D3DXMATRIX second = b;
    D3DXMatrixMultiply(&second, &a, &second);
    ExpectNear(second, ab, 0);
    D3DXMATRIX both = a;
    D3DXMatrixMultiply(&both, &both, &both);
    D3DXMATRIX aa;
    D3DXMatrixMultiply(&aa, &a, &a);
    ExpectNear(both, aa, 0);
}

}  // namespace

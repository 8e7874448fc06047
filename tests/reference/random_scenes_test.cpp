// Seeded random scenes drawn by the device and by the reference: triangles
// from sub-pixel to far beyond the screen at every orientation and winding,
// random perspective cameras, triangles crossing the near and the far
// plane, colours and alphas at the ends of their range, textures of random
// sizes magnified and minified, and the depth test, blending, the alpha test
// and stage 0's MODULATE and SELECTARG1. Coverage must be the same except
// where the reference's flags say it may differ (a centre on an edge, an
// alpha or depth test that may go either way, a vertex that float
// arithmetic may snap elsewhere), and every well-conditioned pixel within
// one level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "compare.h"
#include "device_frame.h"
#include "device_scene.h"
#include "draw.h"
#include "frame.h"
#include "matrix.h"

namespace reference {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr double kPi = 3.14159265358979323846;
// The flags under which the reference allows the device to draw a pixel or
// not either way.
constexpr uint32_t kCoverageFlags = kOnEdge | kAlphaThreshold | kDepthTie | kSnapCoverage;

// The sanitizer build, about ten times slower, draws the first few scenes
// of each kind.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScenesPerKind = 8;
#else
constexpr int kScenesPerKind = 1000;
#endif

// What a kind of scene exercises. Seeds come in closed ranges; a seed left
// out says why where the kinds are listed.
struct SeedRange {
    uint32_t first, last;
};

struct SceneKind {
    const char* name;
    std::vector<SeedRange> seeds;
    bool textured;
    bool depth;
    bool blend;
    bool alphaTest;
    bool nearPlane;  // some triangles cross the near plane
    bool cullBoth;   // CW and CCW culling as well as NONE
    bool oneAlpha = false;  // a triangle's corners share one alpha, their colours differ
};

struct Random {
    explicit Random(uint32_t seed) : engine(seed) {}
    double Uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(engine);
    }
    double LogUniform(double lo, double hi) {
        return std::exp(Uniform(std::log(lo), std::log(hi)));
    }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    std::mt19937 engine;
};

// A channel value: the ends of the range often, anything otherwise.
uint32_t Level(Random& r) {
    static const uint32_t kEnds[] = {0, 1, 254, 255};
    return r.Chance(0.5) ? kEnds[r.Int(0, 3)] : uint32_t(r.Int(0, 255));
}

uint32_t Colour(Random& r) { return Level(r) << 24 | Level(r) << 16 | Level(r) << 8 | Level(r); }

void ToFloats(const Matrix& m, float* out) {
    for (int i = 0; i < 16; ++i) out[i] = float(m.m[i / 4][i % 4]);
}

SceneTexture MakeTexture(Random& r) {
    SceneTexture t;
    static const int kSizes[][2] = {{1, 1}, {1024, 512}, {2, 2}, {3, 5}, {64, 64}, {17, 250}};
    if (r.Chance(0.3)) {
        const int* size = kSizes[r.Int(0, 5)];
        t.width = size[0];
        t.height = size[1];
    } else {
        t.width = int(r.LogUniform(1, 1024.99));
        t.height = int(r.LogUniform(1, 512.99));
    }
    t.texels.resize(size_t(t.width) * size_t(t.height));
    const bool noisy = r.Chance(0.5);
    double phase[4], freq[4][2];
    for (int c = 0; c < 4; ++c) {
        phase[c] = r.Uniform(0, 2 * kPi);
        freq[c][0] = r.Uniform(0, 3) * 2 * kPi / t.width;
        freq[c][1] = r.Uniform(0, 3) * 2 * kPi / t.height;
    }
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            uint32_t texel = 0;
            for (int c = 0; c < 4; ++c) {
                uint32_t v;
                if (noisy)
                    v = Level(r);
                else
                    v = uint32_t(std::lround(127.5 + 127.5 * std::sin(phase[c] + freq[c][0] * x +
                                                                        freq[c][1] * y)));
                texel |= v << (8 * c);
            }
            t.texels[size_t(y) * size_t(t.width) + size_t(x)] = texel;
        }
    return t;
}

struct Camera {
    double eye[3];
    double axis[3][3];  // the view's x, y and z axes in world space
};

// A LookAt-style camera or one from yaw, pitch and roll; the view matrix in
// `view` (double, later rounded to float for both renderers).
Camera MakeCamera(Random& r, Matrix* view) {
    Camera c;
    for (double& e : c.eye) e = r.Uniform(-20, 20);
    Matrix rotation;
    if (r.Chance(0.5)) {
        double at[3], z[3], x[3], y[3];
        for (int i = 0; i < 3; ++i) at[i] = r.Uniform(-20, 20);
        for (int i = 0; i < 3; ++i) z[i] = at[i] - c.eye[i];
        double length = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
        if (length < 1e-3) {
            z[0] = 0, z[1] = 0, z[2] = 1, length = 1;
        }
        for (double& v : z) v /= length;
        const double up[3] = {0, 1, 0};
        x[0] = up[1] * z[2] - up[2] * z[1];
        x[1] = up[2] * z[0] - up[0] * z[2];
        x[2] = up[0] * z[1] - up[1] * z[0];
        length = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        if (length < 1e-3) {
            x[0] = 1, x[1] = 0, x[2] = 0, length = 1;
        }
        for (double& v : x) v /= length;
        y[0] = z[1] * x[2] - z[2] * x[1];
        y[1] = z[2] * x[0] - z[0] * x[2];
        y[2] = z[0] * x[1] - z[1] * x[0];
        rotation = Identity();
        for (int i = 0; i < 3; ++i) {
            rotation.m[i][0] = x[i];
            rotation.m[i][1] = y[i];
            rotation.m[i][2] = z[i];
        }
    } else {
        const double yaw = r.Uniform(-kPi, kPi), pitch = r.Uniform(-1.4, 1.4),
                     roll = r.Uniform(-kPi, kPi);
        rotation = Multiply(Multiply(RotationY(-yaw), RotationX(-pitch)), RotationZ(-roll));
    }
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 3; ++i) c.axis[a][i] = rotation.m[i][a];
    *view = Multiply(Translation(-c.eye[0], -c.eye[1], -c.eye[2]), rotation);
    return c;
}

// A point given in view space, in world space.
Vertex ToWorld(const Camera& c, double x, double y, double z) {
    Vertex v = {};
    v.x = float(c.eye[0] + x * c.axis[0][0] + y * c.axis[1][0] + z * c.axis[2][0]);
    v.y = float(c.eye[1] + x * c.axis[0][1] + y * c.axis[1][1] + z * c.axis[2][1]);
    v.z = float(c.eye[2] + x * c.axis[0][2] + y * c.axis[1][2] + z * c.axis[2][2]);
    return v;
}

struct Lens {
    double tanX, tanY, zn, zf;
};

// Triangles of sizes from a hundredth of a pixel to forty screens, at
// depths across the frustum (some beyond it and across the far plane), each
// vertex off the centre in every direction, so every orientation and
// winding occurs.
std::vector<Vertex> MakeTriangles(Random& r, const Camera& c, const Lens& lens, bool nearPlane,
                                  int count) {
    std::vector<Vertex> vertices;
    const double uvScale = r.LogUniform(0.05, 8), uvOffset = r.Uniform(-3, 3);
    for (int t = 0; t < count; ++t) {
        const bool crossing = nearPlane && r.Chance(0.4);
        const double z = crossing ? lens.zn * r.Uniform(0.5, 2) : r.LogUniform(lens.zn, lens.zf * 1.1);
        const double cx = z * lens.tanX * r.Uniform(-1.3, 1.3);
        const double cy = z * lens.tanY * r.Uniform(-1.3, 1.3);
        const double pixels = r.LogUniform(0.01, 40.0 * kWidth);
        const double size = pixels * 2 * z * lens.tanY / kHeight;
        const double uvSize = r.LogUniform(0.02, 4) * uvScale;
        const double u0 = uvOffset + r.Uniform(-1, 1), v0 = uvOffset + r.Uniform(-1, 1);
        for (int k = 0; k < 3; ++k) {
            double d[3];
            for (double& e : d) e = r.Uniform(-1, 1);
            double vz = z + d[2] * size * r.Uniform(0, 1);
            if (crossing) vz = lens.zn * r.Uniform(-3, 4);
            Vertex v = ToWorld(c, cx + d[0] * size, cy + d[1] * size, vz);
            v.diffuse = Colour(r);
            v.u = float(u0 + d[0] * uvSize);
            v.v = float(v0 + d[1] * uvSize);
            vertices.push_back(v);
        }
    }
    return vertices;
}

States MakeStates(Random& r, const SceneKind& kind, bool hasTexture) {
    States s;
    if (kind.cullBoth) {
        static const Cull kCulls[] = {Cull::None, Cull::Clockwise, Cull::CounterClockwise};
        s.cull = kCulls[r.Int(0, 2)];
    } else {
        s.cull = Cull::None;
    }
    s.depthTest = kind.depth;
    s.depthWrite = true;
    s.depthFunc = Compare::LessEqual;
    if (kind.alphaTest) {
        s.alphaTest = true;
        s.alphaFunc = Compare::GreaterEqual;
        static const int kRefs[] = {1, 1, 128, 254, 255};
        s.alphaRef = r.Chance(0.8) ? kRefs[r.Int(0, 4)] : r.Int(0, 255);
    }
    if (kind.blend) {
        s.blend = true;
        s.srcBlend = Blend::SrcAlpha;
        s.dstBlend = Blend::InvSrcAlpha;
    }
    if (hasTexture) {
        const bool modulate = r.Chance(0.6);
        s.colourOp = modulate ? StageOp::Modulate : StageOp::SelectArg1;
        s.colourArg1 = StageArg::Texture;
        s.colourArg2 = StageArg::Diffuse;
        s.alphaOp = r.Chance(0.6) ? StageOp::Modulate : StageOp::SelectArg1;
        s.alphaArg1 = r.Chance(0.8) ? StageArg::Texture : StageArg::Diffuse;
        s.alphaArg2 = StageArg::Diffuse;
        s.magFilter = r.Chance(0.5) ? Filter::Linear : Filter::Point;
        s.minFilter = r.Chance(0.5) ? Filter::Linear : Filter::Point;
        s.addressU = r.Chance(0.5) ? Address::Wrap : Address::Clamp;
        s.addressV = r.Chance(0.5) ? Address::Wrap : Address::Clamp;
    } else {
        s.colourOp = r.Chance(0.5) ? StageOp::SelectArg1 : StageOp::Modulate;
        s.colourArg1 = StageArg::Diffuse;
        s.colourArg2 = StageArg::Diffuse;
        s.alphaOp = StageOp::SelectArg1;
        s.alphaArg1 = StageArg::Diffuse;
    }
    return s;
}

DeviceScene MakeScene(const SceneKind& kind, uint32_t seed) {
    Random r(seed);
    DeviceScene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.background = 0xFF000000u | (uint32_t(r.Int(0, 0xFFFFFF)));
    Matrix view;
    const Camera camera = MakeCamera(r, &view);
    Lens lens;
    const double fov = r.Uniform(30, 120) * kPi / 180;
    const double aspect = double(kWidth) / kHeight;
    lens.zn = r.Uniform(0.1, 5);
    lens.zf = r.Uniform(10, 1000);
    lens.tanY = std::tan(fov / 2);
    lens.tanX = lens.tanY * aspect;
    ToFloats(view, scene.view);
    ToFloats(PerspectiveFovLH(fov, aspect, lens.zn, lens.zf), scene.projection);
    const int batches = r.Int(1, 3);
    for (int b = 0; b < batches; ++b) {
        SceneBatch batch;
        if (kind.textured && r.Chance(0.85)) {
            scene.textures.push_back(MakeTexture(r));
            batch.textureIndex = int(scene.textures.size()) - 1;
        }
        batch.states = MakeStates(r, kind, batch.textureIndex >= 0);
        batch.vertices = MakeTriangles(r, camera, lens, kind.nearPlane, r.Int(4, 24));
        if (kind.oneAlpha) {
            for (size_t v = 0; v + 3 <= batch.vertices.size(); v += 3) {
                for (size_t k = 1; k < 3; ++k) {
                    Vertex& corner = batch.vertices[v + k];
                    corner.diffuse = (corner.diffuse & 0xFFFFFFu) | (batch.vertices[v].diffuse & 0xFF000000u);
                }
            }
        }
        scene.batches.push_back(batch);
    }
    return scene;
}

Frame DrawSceneOnReference(const DeviceScene& scene, const std::vector<bool>& refused) {
    Frame frame(scene.width, scene.height, scene.background, 0xFFFF);
    Transforms transforms;
    transforms.view = FromFloats(scene.view);
    transforms.projection = FromFloats(scene.projection);
    std::vector<Texture> textures(scene.textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        textures[i].texels = scene.textures[i].texels.data();
        textures[i].width = scene.textures[i].width;
        textures[i].height = scene.textures[i].height;
    }
    for (size_t b = 0; b < scene.batches.size(); ++b) {
        if (refused[b]) continue;
        const SceneBatch& batch = scene.batches[b];
        States states = batch.states;
        states.texture = batch.textureIndex >= 0 ? &textures[size_t(batch.textureIndex)] : nullptr;
        DrawTriangles(frame.target(), states, transforms, batch.vertices.data(),
                      batch.vertices.size());
    }
    return frame;
}

// On a failure: the first pixels that differ beyond the tolerance or in
// coverage, with the triangles that cover each in the reference.
void DescribeDifferences(const DeviceScene& scene, const DeviceSceneFrame& device,
                         const Frame& expected) {
    int shown = 0;
    std::printf("  view");
    for (float e : scene.view) std::printf(" %.9g", double(e));
    std::printf("\n  projection");
    for (float e : scene.projection) std::printf(" %.9g", double(e));
    std::printf("\n");
    for (int y = 0; y < scene.height && shown < 4; ++y)
        for (int x = 0; x < scene.width && shown < 4; ++x) {
            const size_t i = size_t(y) * size_t(scene.width) + size_t(x);
            const PixelInfo& info = expected.info[i];
            const bool byDevice = device.covered[i] != 0, byReference = info.written != 0;
            const bool differs = byDevice != byReference ||
                                 (byReference && !info.flags &&
                                  ChannelDistance(device.colour[i], expected.colour[i], false) > 1);
            if (!differs || (byDevice != byReference && (info.flags & kCoverageFlags))) continue;
            ++shown;
            std::printf("  (%d, %d): device 0x%08X%s, reference 0x%08X%s (flags 0x%X)\n", x, y,
                        device.colour[i], byDevice ? "" : " not covered", expected.colour[i],
                        byReference ? "" : " not covered", info.flags);
            for (size_t b = 0; b < scene.batches.size(); ++b)
                for (size_t t = 0; t + 2 < scene.batches[b].vertices.size(); t += 3) {
                    DeviceScene lone = scene;
                    lone.batches = {scene.batches[b]};
                    lone.batches[0].vertices.assign(scene.batches[b].vertices.begin() + long(t),
                                                    scene.batches[b].vertices.begin() + long(t) + 3);
                    lone.batches[0].states.depthTest = false;
                    lone.batches[0].states.alphaTest = false;
                    const Frame alone = DrawSceneOnReference(lone, {false});
                    const DeviceSceneFrame aloneOnDevice = DrawSceneOnDevice(lone);
                    const bool onDevice =
                        aloneOnDevice.error.empty() && aloneOnDevice.covered[i] != 0;
                    if (!alone.info[i].written && !onDevice) continue;
                    const Vertex* v = &lone.batches[0].vertices[0];
                    std::printf("    batch %zu triangle %zu (reference %s 0x%08X, device %s 0x%08X):",
                                b, t / 3, alone.info[i].written ? "covers" : "does not cover",
                                alone.colour[i], onDevice ? "covers" : "does not cover",
                                onDevice ? aloneOnDevice.colour[i] : 0u);
                    for (int k = 0; k < 3; ++k)
                        std::printf(" (%.9g, %.9g, %.9g 0x%08X %.9g %.9g)", double(v[k].x),
                                    double(v[k].y), double(v[k].z), v[k].diffuse, double(v[k].u),
                                    double(v[k].v));
                    std::printf("\n");
                }
        }
}

class RandomScenesTest : public ::testing::TestWithParam<SceneKind> {};

TEST_P(RandomScenesTest, MatchTheReferenceWhereItIsWellConditioned) {
    const SceneKind& kind = GetParam();
    const std::vector<DrawingPath> paths = DrawingPaths();
    ASSERT_FALSE(paths.empty());
    int illConditioned = 0, covered = 0, largest = 0, scenes = 0;
    int flagged[FrameComparison::kFlagCount] = {};
    std::vector<uint32_t> seeds;
    for (const SeedRange& range : kind.seeds)
        for (uint32_t seed = range.first; seed <= range.last; ++seed) seeds.push_back(seed);
    seeds.resize(std::min(seeds.size(), size_t(kScenesPerKind)));
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE(std::string(kind.name) + " seed " + std::to_string(seed));
        const DeviceScene scene = MakeScene(kind, seed);
        ASSERT_TRUE(UseDrawingPath(paths[0]));
        const DeviceSceneFrame device = DrawSceneOnDevice(scene);
        ASSERT_EQ("", device.error);
        // The other instruction sets and thread counts draw the same
        // picture to the bit.
        for (size_t i = 1; i < paths.size(); ++i) {
            ASSERT_TRUE(UseDrawingPath(paths[i]));
            const DeviceSceneFrame other = DrawSceneOnDevice(scene);
            EXPECT_TRUE(other.colour == device.colour && other.covered == device.covered)
                << paths[i].instructionSet << " on " << paths[i].threads
                << " threads draws another picture";
        }
        ASSERT_TRUE(UseDrawingPath(paths[0]));
        for (size_t b = 0; b < device.refused.size(); ++b)
            EXPECT_FALSE(device.refused[b]) << "batch " << b << " refused";
        const Frame expected = DrawSceneOnReference(scene, device.refused);
        const FrameComparison c = CompareFrames(device.colour, device.covered, expected, 1);
        ASSERT_TRUE(c.sameSize);
        illConditioned += c.illConditioned;
        covered += c.referenceCovered;
        largest = std::max(largest, c.largestDifference);
        ++scenes;
        for (int bit = 0; bit < FrameComparison::kFlagCount; ++bit) flagged[bit] += c.flagged[bit];
        std::printf("%s seed %u: %d covered, %d ill-conditioned (on an edge %d, texel %d, "
                    "alpha %d, depth %d, rounding %d, snap coverage %d, snap value %d), largest "
                    "difference %d (%d ill-conditioned), %d flagged coverage differences\n",
                    kind.name, unsigned(seed), c.referenceCovered, c.illConditioned,
                    c.flagged[0], c.flagged[1], c.flagged[2], c.flagged[3], c.flagged[4],
                    c.flagged[5], c.flagged[6], c.largestDifference, c.largestIllConditioned,
                    c.onEdgeDifferences);
        // CompareFrames excuses a coverage difference only at a centre on an
        // edge or one that other snapped positions may cover otherwise; a
        // fragment whose alpha test or depth test may go either way (the
        // reference says so in the flags it adds) is excused too.
        int coverageDifferences = 0;
        for (size_t p = 0; p < expected.info.size(); ++p)
            if ((expected.info[p].written != 0) != (device.covered[p] != 0) &&
                !(expected.info[p].flags & kCoverageFlags))
                ++coverageDifferences;
        EXPECT_EQ(0, coverageDifferences) << c.Describe();
        EXPECT_EQ(0, c.beyondTolerance) << c.Describe();
        if (coverageDifferences || c.beyondTolerance) {
            const std::string path = ::testing::TempDir() + "random-" + kind.name + "-" +
                                     std::to_string(seed) + ".png";
            WriteComparisonPng(path, device.colour, device.covered, expected, 1);
            std::printf("device | reference | difference: %s\n", path.c_str());
            DescribeDifferences(scene, device, expected);
        }
    }
    // The share of covered pixels each flag leaves out (a pixel may carry
    // several).
    const auto share = [&](int n) { return covered ? 100.0 * n / covered : 0.0; };
    std::printf("%s: %d scenes, %d covered, largest difference %d where well-conditioned; "
                "ill-conditioned %.2f%% (on an edge %.2f%%, texel %.2f%%, alpha %.2f%%, depth "
                "%.2f%%, rounding %.2f%%, snap coverage %.2f%%, snap value %.2f%%)\n",
                kind.name, scenes, covered, largest, share(illConditioned), share(flagged[0]),
                share(flagged[1]), share(flagged[2]), share(flagged[3]), share(flagged[4]),
                share(flagged[5]), share(flagged[6]));
    RecordProperty("IllConditioned", illConditioned);
    RecordProperty("Covered", covered);
}

void PrintTo(const SceneKind& kind, std::ostream* os) { *os << kind.name; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, RandomScenesTest,
    ::testing::Values(
        // name, seeds, then textured, depth, blend, alpha test, near plane, every cull mode, one alpha
        SceneKind{"Coverage", {{1000, 1099}}, false, false, false, false, false, true},
        SceneKind{"NearPlane", {{2000, 2099}}, false, true, false, false, true, true},
        SceneKind{"Depth", {{3000, 3099}}, false, true, false, false, false, false},
        SceneKind{"Blend", {{4000, 4099}}, false, false, true, false, false, false},
        SceneKind{"AlphaTest", {{5000, 5099}}, false, true, false, true, false, true},
        SceneKind{"Textured", {{6000, 6099}}, true, false, false, false, false, false},
        SceneKind{"TexturedDepth", {{7000, 7099}}, true, true, false, false, true, true},
        SceneKind{"Everything", {{8000, 8099}}, true, true, true, true, true, true},
        SceneKind{"OneAlphaColoursVary", {{9000, 9099}}, true, true, true, true, true, true, true}),
    [](const ::testing::TestParamInfo<SceneKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reference

// The demo as a person runs it: the built program, headless, driven through
// the host's run controls, judged by its standard error and its pictures.
#include "image.h"
#include "run_program.h"
#include "texture_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace {

const std::string kDemo = OXU_DEMO_PATH;
const std::string kOut = OXU_E2E_OUT;
const std::string kPictures = OXU_PICTURES_DIR;
const uint32_t kBackground = 0x323232;

std::string Capture(const std::string& name) { return kOut + "/" + name + "-%d.png"; }
std::string Frame(const std::string& name, int frame) {
    return kOut + "/" + name + "-" + std::to_string(frame) + ".png";
}

// Runs the demo headless for `frames` frames with the keys script, capturing
// the listed frames under `name`.
ProgramResult Tour(const std::string& name, int frames, const std::string& keys,
                   const std::string& captureFrames) {
    std::filesystem::create_directories(kOut);
    std::map<std::string, std::string> env = {{"HOST_HEADLESS", "1"},
                                              {"HOST_FRAMES", std::to_string(frames)}};
    if (!keys.empty()) env["HOST_KEYS"] = keys;
    if (!captureFrames.empty()) {
        env["HOST_CAPTURE"] = Capture(name);
        env["HOST_CAPTURE_FRAMES"] = captureFrames;
    }
    return RunProgram(kDemo, env);
}

Image Load(const std::string& path) {
    Image image;
    EXPECT_TRUE(ReadPng(path, &image)) << path;
    return image;
}

const std::string kEngineLines =
    "OXU Started\\.\\.\\n"
    "OXU version: 1\\.0"
    "Date: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\\n"
    "Application: No title"
    "OS: Windows \\d+\\.\\d+\\.\\d+"
    "Memory: \\d+K total, \\d+K free\\n"
    "Init done\\.\\n"
    "\\nFinishing\\.\\."
    "The End\\.";

TEST(DemoRun, StandardErrorHoldsExactlyTheEngineLines) {
    const ProgramResult run = Tour("lines", 3, "", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::regex_match(run.standardError, std::regex(kEngineLines)))
        << "standard error was:\n" << run.standardError;
}

TEST(DemoRun, TheLoopEndsOnlyWhenTheWindowIsClosed) {
    std::map<std::string, std::string> env = {
        {"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "2000"}, {"HOST_STATS", "1"}};
    const ProgramResult run = RunProgram(kDemo, env);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.standardError.find("host: 2000 frames in"), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("\nFinishing..The End."), std::string::npos);
}

// Where a pixel centre of the near square (z = 6) samples the texture, with
// the 80-degree projection of an 800 by 600 window and the camera at rest.
struct TexturePoint {
    double u, v;
};
TexturePoint NearSquareTexel(int px, int py) {
    const double yScale = 1.0 / std::tan(80.0 * 0.017453292 / 2.0);
    const double xScale = yScale / (800.0 / 600.0);
    const double x = (px - 400.0) / 400.0 * 6.0 / xScale;
    const double y = (300.0 - py) / 300.0 * 6.0 / yScale;
    return {x / 10.0, y / 10.0};
}

// Bilinear filtering of the demo's pattern, texel centres at half offsets.
double Bilinear(const std::vector<uint32_t>& texture, TexturePoint p) {
    const double tu = p.u * kTextureSize - 0.5, tv = p.v * kTextureSize - 0.5;
    const int i = int(std::floor(tu)), j = int(std::floor(tv));
    const double a = tu - i, b = tv - j;
    auto grey = [&](int c, int r) {
        c &= kTextureSize - 1;
        r &= kTextureSize - 1;
        return double(texture[size_t(r) * kTextureSize + c] & 0xFF);
    };
    return (1 - a) * (1 - b) * grey(i, j) + a * (1 - b) * grey(i + 1, j) +
           (1 - a) * b * grey(i, j + 1) + a * b * grey(i + 1, j + 1);
}

TEST(DemoPicture, FrameZeroIsTheNearSquareInTheUpperRightQuarter) {
    const ProgramResult run = Tour("start", 1, "", "0");
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const Image frame = Load(Frame("start", 0));
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint32_t p = frame.At(x, y);
            const bool square = x >= 400 && y <= 299;
            const bool grey = (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == (p >> 16);
            if (square ? !grey : p != kBackground) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // The square's corner (0, 0) sits on the line of sight: its edges run
    // along column 400 and row 299 exactly.
    for (int y = 0; y < 300; ++y) EXPECT_EQ(frame.At(399, y), kBackground) << y;
    for (int x = 400; x < 800; ++x) EXPECT_EQ(frame.At(x, 300), kBackground) << x;

    std::vector<uint32_t> texture(size_t(kTextureSize) * kTextureSize);
    ComputeTexturePattern(texture.data());
    const int points[][2] = {{400, 299}, {401, 298}, {450, 250}, {600, 100}, {799, 0},
                             {523, 17},  {777, 288}, {640, 160}};
    for (const auto& p : points) {
        const double expected = Bilinear(texture, NearSquareTexel(p[0], p[1]));
        EXPECT_NEAR(double(frame.At(p[0], p[1]) & 0xFF), expected, 1.5)
            << "pixel (" << p[0] << ", " << p[1] << ")";
    }
}

struct Pose {
    const char* name;
    const char* keys;
    int frame;  // the frame captured, after its keys took effect
};

class DemoPose : public ::testing::TestWithParam<Pose> {};

// Reference pictures were made by the device and held against the
// reference renderer at the same poses (reference_device_tests); a
// filtering difference of a level or two is allowed.
TEST_P(DemoPose, MatchesItsReferencePicture) {
    const Pose& pose = GetParam();
    const ProgramResult run = Tour(pose.name, pose.frame + 1, pose.keys,
                                   std::to_string(pose.frame));
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const Image actual = Load(Frame(pose.name, pose.frame));
    const std::string referencePath = kPictures + "/" + pose.name + ".png";
    const Image expected = Load(referencePath);
    const Comparison c = Compare(actual, expected, 2);
    if (!c.sameSize || c.differing > 0) WriteFailurePictures(referencePath, actual, expected, 2);
    EXPECT_TRUE(c.sameSize && c.differing == 0) << pose.name << ": " << c.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Tour, DemoPose,
    ::testing::Values(Pose{"up10", "up:0-9", 9}, Pose{"right5", "right:0-4", 4},
                      Pose{"strafe", "x:0-19,z:20-29", 29},
                      Pose{"between-looking-back", "up:0-109,right:110-140", 140},
                      Pose{"near-plane", "up:0-54,right:55-64", 64}),
    [](const ::testing::TestParamInfo<Pose>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(DemoCamera, OppositeKeysTogetherLeaveEveryFrameAtTheStart) {
    Tour("rest", 1, "", "0");
    const Image start = Load(Frame("rest", 0));
    const struct {
        const char* name;
        const char* keys;
    } cases[] = {{"left-right", "left:0-9,right:0-9"},
                 {"all-six", "left:0-9,right:0-9,up:0-9,down:0-9,x:0-9,z:0-9"}};
    for (const auto& c : cases) {
        const ProgramResult run = Tour(c.name, 10, c.keys, "0-9");
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        for (int frame = 0; frame < 10; ++frame) {
            const Comparison cmp = Compare(Load(Frame(c.name, frame)), start, 0);
            EXPECT_TRUE(cmp.sameSize && cmp.differing == 0)
                << c.name << " frame " << frame << ": " << cmp.Describe();
        }
    }
}

// The device's drawing threads never change a pixel.
TEST(DemoPicture, TheSameWhateverTheNumberOfDrawingThreads) {
    std::filesystem::create_directories(kOut);
    std::vector<Image> frames;
    for (const char* threads : {"1", "2", "8"}) {
        const std::string path = kOut + "/threads-" + threads + ".png";
        const ProgramResult run = RunProgram(
            kDemo, {{"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "65"}, {"HOST_THREADS", threads},
                    {"HOST_KEYS", "up:0-54,right:55-64"}, {"HOST_CAPTURE", path}});
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        frames.push_back(Load(path));
    }
    for (size_t i = 1; i < frames.size(); ++i) {
        const Comparison c = Compare(frames[i], frames[0], 0);
        EXPECT_TRUE(c.sameSize && c.differing == 0) << c.Describe();
    }
}

// 377 steps of 0.1 radian, each stored as a float, come to 37.6999969: six
// full turns and 0.00089 radian, a third of a pixel at the centre. Only the
// texels' sharp edges may differ; half a turn shows another picture.
TEST(DemoCamera, TurningRightComesRoundAgain) {
    const ProgramResult run = Tour("turn", 377, "right:0-376", "0,31,376");
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    Tour("rest-turn", 1, "", "0");
    const Image start = Load(Frame("rest-turn", 0));
    EXPECT_TRUE(Compare(Load(Frame("turn", 0)), start, 0).differing > 0);  // one step in
    const Comparison halfTurn = Compare(Load(Frame("turn", 31)), start, 2);
    EXPECT_GT(halfTurn.differing, 100000);
    const Comparison round = Compare(Load(Frame("turn", 376)), start, 8);
    EXPECT_LT(round.differing, 12000) << round.Describe();
}

}  // namespace

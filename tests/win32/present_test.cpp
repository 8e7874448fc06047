// Presentation and what hangs off it: the frame budget, the key script,
// capture and statistics, driven by frames the tests make.
#include "host_fixture.h"
#include "image.h"

#include "capture.h"
#include "frame_script.h"
#include "present.h"
#include "stats.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>

namespace {

const int kWidth = 64;
const int kHeight = 48;

// A frame whose every pixel tells the frame and the place apart; the top
// byte is junk that must not matter.
std::vector<uint32_t> MakeFrame(uint32_t frame, int width = kWidth, int height = kHeight) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<size_t>(y) * width + x] =
                0xA5000000u | (frame * 37 & 0xFF) << 16 | static_cast<uint32_t>(x * 4) << 8 |
                static_cast<uint32_t>(y * 5);
        }
    }
    return pixels;
}

class PresentTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        char pattern[] = "/tmp/host-present-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        HostTest::TearDown();
        std::system(("rm -rf '" + directory + "'").c_str());
    }

    void Open(const host::RunControls& controls) {
        Reset(controls);
        RegisterClasses();
        window = CreateWindowExA(0, "First", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0,
                                 kWidth + 6, kHeight + 25, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }

    bool Present(uint32_t frame, host::Pacing pacing = host::Pacing::Immediate) {
        const std::vector<uint32_t> pixels = MakeFrame(frame);
        return host::PresentFrame(window, pixels.data(), kWidth, kHeight, kWidth * 4, {},
                                  pacing);
    }

    // Takes and dispatches what waits, as a program's loop does before a frame.
    std::vector<UINT> Pump() {
        std::vector<UINT> taken;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(message.message);
            DispatchMessageA(&message);
        }
        return taken;
    }

    std::string File(const std::string& name) const { return directory + "/" + name; }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    std::string directory;
    HWND window = nullptr;
};

TEST_F(PresentTest, TheFrameBudgetClosesTheWindowAfterItsLastFrame) {
    host::RunControls controls;
    controls.frames = 3;
    Open(controls);
    for (uint32_t frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(Pump().empty()) << frame;
        ASSERT_TRUE(Present(frame));
    }
    EXPECT_EQ(host::PresentedFrames(), 3u);
    EXPECT_EQ(Pump(), (std::vector<UINT>{WM_CLOSE}));
    EXPECT_EQ(Messages(window).back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_FALSE(Present(3));  // the window is gone
}

TEST_F(PresentTest, BadFramesAreDroppedUncounted) {
    Open(host::RunControls());
    const std::vector<uint32_t> pixels = MakeFrame(0);
    EXPECT_FALSE(host::PresentFrame(window, nullptr, kWidth, kHeight, kWidth * 4));
    EXPECT_FALSE(host::PresentFrame(window, pixels.data(), 0, kHeight, kWidth * 4));
    EXPECT_FALSE(host::PresentFrame(window, pixels.data(), kWidth, kHeight, kWidth * 4 - 4));
    EXPECT_FALSE(host::PresentFrame(nullptr, pixels.data(), kWidth, kHeight, kWidth * 4));
    EXPECT_EQ(host::PresentedFrames(), 0u);
    // A frame of another size than the client area is scaled into it.
    EXPECT_TRUE(host::PresentFrame(window, pixels.data(), kWidth / 2, kHeight / 2, kWidth * 4));
    EXPECT_EQ(host::PresentedFrames(), 1u);
}

TEST_F(PresentTest, ScriptedKeysAreHeldForExactlyTheirFrames) {
    host::RunControls controls;
    std::string error;
    ASSERT_TRUE(host::ParseKeyScript("up:0-1,x:1,up:3,z:2-2", &controls.keys, &error));
    Open(controls);
    const std::vector<std::vector<int>> held = {{VK_UP}, {VK_UP, 'X'}, {'Z'}, {VK_UP}, {}, {}};
    const int watched[] = {VK_UP, 'X', 'Z', VK_DOWN};
    for (uint32_t frame = 0; frame < held.size(); ++frame) {
        Pump();
        std::vector<int> down;
        for (int key : watched) {
            if (GetKeyState(key) & 0x8000) down.push_back(key);
        }
        EXPECT_EQ(down, held[frame]) << "frame " << frame;
        ASSERT_TRUE(Present(frame));
    }
    // The presses and releases went to the window as key messages.
    std::vector<UINT> keyMessages;
    for (UINT message : Messages(window)) {
        if (message == WM_KEYDOWN || message == WM_KEYUP) keyMessages.push_back(message);
    }
    EXPECT_EQ(keyMessages.size(), 8u);  // four presses, four releases
}

TEST_F(PresentTest, CaptureWritesThePickedFrames) {
    host::RunControls controls;
    controls.capturePath = File("frame%d.png");
    controls.captured = {{1, 1}, {3, 4}};
    Open(controls);
    for (uint32_t frame = 0; frame < 6; ++frame) ASSERT_TRUE(Present(frame));
    for (uint32_t frame = 0; frame < 6; ++frame) {
        const bool picked = frame == 1 || frame == 3 || frame == 4;
        EXPECT_EQ(Exists(File("frame" + std::to_string(frame) + ".png")), picked) << frame;
    }
    Image frame;
    ASSERT_TRUE(ReadPng(File("frame3.png"), &frame));
    EXPECT_EQ(frame.width, kWidth);
    EXPECT_EQ(frame.height, kHeight);
    std::vector<uint32_t> expected = MakeFrame(3);
    for (uint32_t& pixel : expected) pixel &= 0x00FFFFFF;
    EXPECT_EQ(frame.pixels, expected);
}

TEST_F(PresentTest, WithoutAListTheLastFrameIsWrittenAtTheEnd) {
    host::RunControls controls;
    controls.capturePath = File("last-%d.png");
    Open(controls);
    for (uint32_t frame = 0; frame < 4; ++frame) ASSERT_TRUE(Present(frame));
    EXPECT_FALSE(Exists(File("last-3.png")));
    host::FinishCapture();
    Image last;
    ASSERT_TRUE(ReadPng(File("last-3.png"), &last));
    EXPECT_EQ((last.pixels[0] >> 16) & 0xFF, 3u * 37);
    EXPECT_FALSE(Exists(File("last-2.png")));
}

TEST_F(PresentTest, AnUnwritableCaptureIsSaidOnceAndTheRunGoesOn) {
    host::RunControls controls;
    controls.capturePath = File("missing/frame%d.png");
    controls.captured = {{0, 9}};
    Open(controls);
    testing::internal::CaptureStderr();
    for (uint32_t frame = 0; frame < 3; ++frame) EXPECT_TRUE(Present(frame));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "host: cannot write the capture \"" + File("missing/frame0.png") +
                        "\" (HOST_CAPTURE): No such file or directory\n");
    EXPECT_EQ(host::PresentedFrames(), 3u);
    testing::internal::CaptureStderr();
    host::FinishCapture();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "host: 3 of 3 captures could not be written (HOST_CAPTURE)\n");
}

TEST_F(PresentTest, ACaptureErrorLineIsOneLineOfBoundedLength) {
    host::RunControls controls;
    controls.capturePath = File("missing/new\nline" + std::string(400, 'x') + "%d.png");
    controls.captured = {{0, 0}};
    Open(controls);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Present(0));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string start = "host: cannot write the capture \"" + File("missing/new\\x0Aline");
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_LT(said.size(), 300u) << said;
    EXPECT_NE(said.find("...\" (HOST_CAPTURE): No such file or directory\n"), std::string::npos) << said;
}

// The bytes of a file, or "(none)".
std::string Contents(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "(none)";
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The names in a directory.
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PresentTest, ACaptureThatCannotBeWrittenWholeLeavesTheFileItWouldReplace) {
    // A full disk, as a file size limit makes it: the write fails part way.
    const std::string path = File("keep.png");
    WriteFile(path, "what the user had");
    std::vector<uint32_t> pixels(256 * 256);  // noise: its PNG is far over the limit
    uint32_t seed = 1;
    for (uint32_t& pixel : pixels) pixel = seed = seed * 1664525u + 1013904223u;
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = host::WritePng(path, pixels.data(), 256, 256, 256 * 4, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(Contents(path), "what the user had");
    EXPECT_EQ(Names(directory), std::vector<std::string>{"keep.png"});
}

TEST_F(PresentTest, ACaptureReplacesARegularFileWholeAndKeepsItsMode) {
    const std::string path = File("frame.png");
    WriteFile(path, std::string(100000, 'z'));  // longer than the PNG: nothing of it may stay
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::vector<uint32_t> pixels = MakeFrame(2);
    std::string error;
    ASSERT_TRUE(host::WritePng(path, pixels.data(), kWidth, kHeight, kWidth * 4, &error)) << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, &image));
    std::vector<uint32_t> expected = pixels;
    for (uint32_t& pixel : expected) pixel &= 0x00FFFFFF;
    EXPECT_EQ(image.pixels, expected);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(directory), std::vector<std::string>{"frame.png"});
}

TEST_F(PresentTest, OnlyARegularFileIsReplacedByACapture) {
    WriteFile(File("target"), "the link's target");
    const std::string directoryPath = File("a-directory");
    ASSERT_EQ(mkdir(directoryPath.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(File("a-fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(File("target").c_str(), File("a-link").c_str()), 0);
    ASSERT_EQ(symlink(File("nowhere").c_str(), File("a-dangling-link").c_str()), 0);
    const std::vector<uint32_t> pixels = MakeFrame(0);
    struct Case {
        const char* name;
        mode_t type;
    };
    for (const Case& c : {Case{"a-directory", S_IFDIR}, Case{"a-fifo", S_IFIFO}, Case{"a-link", S_IFLNK},
                          Case{"a-dangling-link", S_IFLNK}}) {
        std::string error;
        EXPECT_FALSE(host::WritePng(File(c.name), pixels.data(), kWidth, kHeight, kWidth * 4, &error)) << c.name;
        EXPECT_EQ(error, "not a regular file; left as it is") << c.name;
        struct stat info;
        ASSERT_EQ(lstat(File(c.name).c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & S_IFMT, c.type) << c.name;
    }
    EXPECT_EQ(Contents(File("target")), "the link's target");
    EXPECT_EQ(Contents(File("nowhere")), "(none)");
    EXPECT_EQ(Names(directory), (std::vector<std::string>{"a-dangling-link", "a-directory", "a-fifo", "a-link",
                                                          "target"}));
}

TEST_F(PresentTest, StatisticsCountThePresentedFrames) {
    host::RunControls controls;
    controls.stats = true;
    Open(controls);
    for (uint32_t frame = 0; frame < 5; ++frame) ASSERT_TRUE(Present(frame));
    const host::FrameStats stats = host::CurrentStats();
    EXPECT_EQ(stats.frames, 5u);
    EXPECT_LE(stats.medianMs, stats.p99Ms);
    char line[256];
    const std::string text = host::FormatStats(stats, line, sizeof line);
    EXPECT_EQ(text.rfind("5 frames in ", 0), 0u) << text;
    EXPECT_GT(stats.framesPerSecond, 0.0);
    EXPECT_NE(text.find(" a second;"), std::string::npos) << text;
    for (const char* part : {"mean", "median", "99th percentile", "presenting"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

TEST_F(PresentTest, PacedFramesKeepTheRefreshRateOnlyWhenOneIsSet) {
    struct Case {
        int32_t refresh;
        host::Pacing pacing;
        bool paced;
    };
    // Headless: only HOST_REFRESH sets a rate, and 0 sets none.
    const Case cases[] = {{30, host::Pacing::Refresh, true},
                          {host::kRefreshOfDisplay, host::Pacing::Refresh, false},
                          {0, host::Pacing::Refresh, false},
                          {30, host::Pacing::Immediate, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.refresh << (c.paced ? " paced" : " not paced"));
        host::RunControls controls;
        controls.refresh = c.refresh;
        Open(controls);
        // Seven frames 30 a second take six periods: 200 ms at the least;
        // unpaced, 16 frames take far less (at 60 a second, 250 ms).
        const uint32_t frames = c.paced ? 7 : 16;
        const uint64_t begin = host::MonotonicNanoseconds();
        for (uint32_t frame = 0; frame < frames; ++frame) ASSERT_TRUE(Present(frame, c.pacing));
        const double seconds = double(host::MonotonicNanoseconds() - begin) / 1e9;
        if (c.paced) {
            EXPECT_GE(seconds, 0.2);
        } else {
            EXPECT_LT(seconds, 0.2);
        }
    }
}

TEST_F(PresentTest, AfterALateFrameThePacingStartsAnew) {
    // 100 a second: a frame six periods late is shown at once, and the
    // frames after it a period apart, not at once to make up the periods
    // missed.
    host::RunControls controls;
    controls.refresh = 100;
    Open(controls);
    const uint64_t period = 10000000;
    ASSERT_TRUE(Present(0, host::Pacing::Refresh));
    ASSERT_TRUE(Present(1, host::Pacing::Refresh));
    timespec late{0, long(6 * period)};
    nanosleep(&late, nullptr);
    ASSERT_TRUE(Present(2, host::Pacing::Refresh));  // late: shown at once
    // Four frames after it take four periods, less what a frame's own work
    // varies by (a sanitizer build's presents vary by milliseconds); kept to
    // the old schedule, they would all come at once.
    const uint64_t shown = host::MonotonicNanoseconds();
    for (uint32_t frame = 3; frame < 7; ++frame) ASSERT_TRUE(Present(frame, host::Pacing::Refresh));
    EXPECT_GE(host::MonotonicNanoseconds() - shown, 3 * period);
}

TEST_F(PresentTest, FrameTimesAreKeptOnlyWhenStatisticsAreAsked) {
    Open(host::RunControls());
    for (uint32_t frame = 0; frame < 3; ++frame) ASSERT_TRUE(Present(frame));
    const host::FrameStats stats = host::CurrentStats();
    EXPECT_EQ(stats.frames, 3u);
    EXPECT_EQ(stats.meanMs, 0.0);
    EXPECT_EQ(stats.p99Ms, 0.0);
}

TEST(CapturePathTest, TheFrameNumberReplacesPercentD) {
    EXPECT_EQ(host::CapturePath("out/f%d.png", 12), "out/f12.png");
    EXPECT_EQ(host::CapturePath("out/last.png", 12), "out/last.png");
}

}  // namespace

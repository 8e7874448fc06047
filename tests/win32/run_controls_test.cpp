// The run controls: the key script, the capture list and the variables.
#include "run_controls.h"

#include <windows.h>

#include "present.h"
#include "startup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

namespace host {

bool operator==(const FrameRange& a, const FrameRange& b) {
    return a.first == b.first && a.last == b.last;
}
bool operator==(const KeyHold& a, const KeyHold& b) {
    return a.virtualKey == b.virtualKey && a.frames == b.frames;
}

}  // namespace host

namespace {

using host::FrameRange;
using host::KeyHold;

TEST(KeyScriptTest, ParsesKeysAndFrameRanges) {
    std::vector<KeyHold> keys;
    std::string error;
    ASSERT_TRUE(host::ParseKeyScript("up:0-9,right:10-72,x:5,f12:4294967295,up:20-20", &keys,
                                     &error))
        << error;
    EXPECT_EQ(keys, (std::vector<KeyHold>{{VK_UP, {0, 9}},
                                          {VK_RIGHT, {10, 72}},
                                          {'X', {5, 5}},
                                          {VK_F12, {4294967295u, 4294967295u}},
                                          {VK_UP, {20, 20}}}));
}

TEST(KeyScriptTest, RefusesBadScriptsSayingWhy) {
    struct Case {
        const char* script;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"up", "\"up\" has no key:frames form"},
        {"up:0,", "\"\" has no key:frames form"},
        {",up:0", "\"\" has no key:frames form"},
        {"UP:0", "\"UP\" is not a key name"},
        {"enter:0", "\"enter\" is not a key name"},
        {":0", "\"\" is not a key name"},
        {"up:", "\"\" is not a frame number or range"},
        {"up:a", "\"a\" is not a frame number or range"},
        {"up:-3", "\"-3\" is not a frame number or range"},
        {"up:1-", "\"1-\" is not a frame number or range"},
        {"up:1-2-3", "\"1-2-3\" is not a frame number or range"},
        {"up: 1", "\" 1\" is not a frame number or range"},
        {"up:4294967296", "\"4294967296\" is not a frame number or range"},
        {"up:9-3", "the range \"9-3\" ends before it starts"},
    };
    for (const Case& c : cases) {
        std::vector<KeyHold> keys = {{VK_UP, {1, 1}}};
        std::string error;
        EXPECT_FALSE(host::ParseKeyScript(c.script, &keys, &error)) << c.script;
        EXPECT_EQ(error, c.reason) << c.script;
        EXPECT_EQ(keys.size(), 1u) << c.script;  // left as it was
    }
}

TEST(FrameListTest, ParsesNumbersAndRanges) {
    std::vector<FrameRange> frames;
    std::string error;
    ASSERT_TRUE(host::ParseFrameList("0,9,100-110", &frames, &error)) << error;
    EXPECT_EQ(frames, (std::vector<FrameRange>{{0, 0}, {9, 9}, {100, 110}}));
    struct Probe {
        uint32_t frame;
        bool picked;
    };
    for (const Probe probe : {Probe{0, true}, Probe{1, false}, Probe{9, true}, Probe{99, false},
                              Probe{100, true}, Probe{110, true}, Probe{111, false}}) {
        EXPECT_EQ(host::FrameListHas(frames, probe.frame), probe.picked) << probe.frame;
    }
}

TEST(FrameListTest, RefusesBadLists) {
    for (const char* list : {"", ",", "1,,2", "x", "3-1", "1 ,2", "-1", "99999999999"}) {
        std::vector<FrameRange> frames;
        std::string error;
        EXPECT_FALSE(host::ParseFrameList(list, &frames, &error)) << list;
        EXPECT_FALSE(error.empty()) << list;
    }
}

class RunControlsTest : public ::testing::Test {
protected:
    bool Parse(std::map<std::string, std::string> variables) {
        error.clear();
        return host::ParseRunControls(
            [&](const char* name) -> const char* {
                auto found = variables.find(name);
                return found == variables.end() ? nullptr : found->second.c_str();
            },
            &controls, &error);
    }

    host::RunControls controls;
    std::string error;
};

TEST_F(RunControlsTest, NothingSetMeansEverythingOff) {
    ASSERT_TRUE(Parse({}));
    EXPECT_FALSE(controls.headless);
    EXPECT_FALSE(controls.stats);
    EXPECT_EQ(controls.frames, 0u);
    EXPECT_TRUE(controls.keys.empty());
    EXPECT_TRUE(controls.capturePath.empty());
    // An empty value counts as unset.
    ASSERT_TRUE(Parse({{"HOST_FRAMES", ""}, {"HOST_KEYS", ""}, {"HOST_HEADLESS", ""}}));
    EXPECT_EQ(controls.frames, 0u);
}

TEST_F(RunControlsTest, EveryControlIsRead) {
    ASSERT_TRUE(Parse({{"HOST_HEADLESS", "1"},
                       {"HOST_STATS", "1"},
                       {"HOST_FRAMES", "120"},
                       {"HOST_KEYS", "left:3"},
                       {"HOST_CAPTURE", "out/frame%d.png"},
                       {"HOST_CAPTURE_FRAMES", "0,5-6"},
                       {"HOST_THREADS", "4"}}))
        << error;
    EXPECT_EQ(controls.threads, 4u);
    EXPECT_TRUE(controls.headless);
    EXPECT_TRUE(controls.stats);
    EXPECT_EQ(controls.frames, 120u);
    EXPECT_EQ(controls.keys, (std::vector<KeyHold>{{VK_LEFT, {3, 3}}}));
    EXPECT_EQ(controls.capturePath, "out/frame%d.png");
    EXPECT_EQ(controls.captured, (std::vector<FrameRange>{{0, 0}, {5, 6}}));
    ASSERT_TRUE(Parse({{"HOST_HEADLESS", "0"}, {"HOST_CAPTURE", "last.png"}}));
    EXPECT_FALSE(controls.headless);
    EXPECT_TRUE(controls.captured.empty());
}

TEST_F(RunControlsTest, NumbersAreTakenUpToTheirStatedLimits) {
    struct Case {
        const char* name;
        const char* value;
        uint32_t host::RunControls::*field;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"HOST_THREADS", "1", &host::RunControls::threads, 1},
        {"HOST_THREADS", "64", &host::RunControls::threads, 64},
        {"HOST_THREADS", "007", &host::RunControls::threads, 7},
        {"HOST_FRAMES", "1", &host::RunControls::frames, 1},
        {"HOST_FRAMES", "4294967295", &host::RunControls::frames, 4294967295u},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Parse({{c.name, c.value}})) << c.name << "=" << c.value << ": " << error;
        EXPECT_EQ(controls.*c.field, c.expected) << c.name << "=" << c.value;
    }
    // HOST_REFRESH: 0 turns pacing off; unset leaves it to the display.
    const std::pair<const char*, int32_t> rates[] = {{"0", 0}, {"1", 1}, {"60", 60}, {"1000", 1000}};
    for (const auto& [value, rate] : rates) {
        ASSERT_TRUE(Parse({{"HOST_REFRESH", value}})) << value << ": " << error;
        EXPECT_EQ(controls.refresh, rate) << value;
    }
    ASSERT_TRUE(Parse({}));
    EXPECT_EQ(controls.refresh, host::kRefreshOfDisplay);
}

TEST_F(RunControlsTest, ABadValueNamesTheVariableAndWhatItTakes) {
    struct Case {
        std::map<std::string, std::string> variables;
        const char* start;  // the line begins with this
        const char* takes;  // and says this somewhere
    };
    const std::vector<Case> cases = {
        {{{"HOST_HEADLESS", "yes"}}, "HOST_HEADLESS=\"yes\":", "takes 1 (on) or 0 (off)"},
        {{{"HOST_STATS", "2"}}, "HOST_STATS=\"2\":", "takes 1 (on) or 0 (off)"},
        {{{"HOST_FRAMES", "0"}}, "HOST_FRAMES=\"0\":", "1 or more"},
        {{{"HOST_FRAMES", "ten"}}, "HOST_FRAMES=\"ten\":", "number of frames"},
        {{{"HOST_FRAMES", "-5"}}, "HOST_FRAMES=\"-5\":", "number of frames"},
        {{{"HOST_THREADS", "0"}}, "HOST_THREADS=\"0\":", "1 (none besides"},
        {{{"HOST_THREADS", "65"}}, "HOST_THREADS=\"65\":", "to 64"},
        {{{"HOST_THREADS", "two"}}, "HOST_THREADS=\"two\":", "drawing threads"},
        {{{"HOST_REFRESH", "1001"}}, "HOST_REFRESH=\"1001\":", "1 to 1000, or 0 for no pacing"},
        {{{"HOST_REFRESH", "-1"}}, "HOST_REFRESH=\"-1\":", "refresh rate in Hz"},
        {{{"HOST_REFRESH", "60Hz"}}, "HOST_REFRESH=\"60Hz\":", "refresh rate in Hz"},
        {{{"HOST_KEYS", "jump:1"}}, "HOST_KEYS=\"jump:1\": \"jump\" is not a key name", "up:0-9"},
        {{{"HOST_CAPTURE", "a%s.png"}}, "HOST_CAPTURE=\"a%s.png\":", "%d for the frame number"},
        {{{"HOST_CAPTURE", "%d-%d.png"}}, "HOST_CAPTURE=\"%d-%d.png\": %d may appear once", "PNG"},
        {{{"HOST_CAPTURE", "a.png"}, {"HOST_CAPTURE_FRAMES", "1-"}},
         "HOST_CAPTURE_FRAMES=\"1-\":", "100-110"},
        {{{"HOST_CAPTURE_FRAMES", "1"}}, "HOST_CAPTURE_FRAMES=\"1\":", "HOST_CAPTURE, which is not set"},
        // Control characters in a value are shown, not written: still one line.
        {{{"HOST_KEYS", "up:1\n)\x0b"}}, "HOST_KEYS=\"up:1\\x0A)\\x0B\":", "up:0-9"},
        {{{"HOST_FRAMES", "3\r\n"}}, "HOST_FRAMES=\"3\\x0D\\x0A\":", "number of frames"},
        {{{"HOST_HEADLESS", "\x7f"}}, "HOST_HEADLESS=\"\\x7F\":", "takes 1 (on) or 0 (off)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Parse(c.variables)) << c.start;
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        EXPECT_NE(error.find(c.takes), std::string::npos) << error;
        EXPECT_EQ(error.find_first_of("\n\r"), std::string::npos) << error;
    }
}

TEST(DrawingThreadsShortTest, IsSaidOnceForTheRun) {
    testing::internal::CaptureStderr();
    host::DrawingThreadsShort(2, 8);
    host::DrawingThreadsShort(1, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "host: could start only 2 of 8 drawing threads; drawing on those, with the same picture\n");
}

// In a child: closes the descriptors in `closed`, keeps the streams open,
// then opens a file. Exit 0 when every stream is open and the file took a
// number above them.
int StreamsAfterClosing(std::initializer_list<int> closed) {
    const pid_t child = fork();
    if (child == 0) {
        for (int fd : closed) close(fd);
        host::KeepStandardStreamsOpen();
        const int file = open("/dev/zero", O_RDONLY);
        bool open = file > 2;
        for (int fd = 0; fd <= 2; ++fd) open = open && fcntl(fd, F_GETFD) != -1;
        _exit(open ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(StandardStreamsTest, ClosedOnesAreReopenedSoNoFileTakesTheirNumbers) {
    EXPECT_EQ(StreamsAfterClosing({2}), 0);
    EXPECT_EQ(StreamsAfterClosing({0, 2}), 0);
    EXPECT_EQ(StreamsAfterClosing({0, 1, 2}), 0);
    EXPECT_EQ(StreamsAfterClosing({}), 0);
}

}  // namespace

namespace {

TEST(UnknownRunControlsTest, NameTheHostVariablesItDoesNotKnow) {
    struct Case {
        std::vector<const char*> environment;
        const char* names;  // empty: no line
    };
    const Case cases[] = {
        {{"PATH=/bin", "HOST_FRAMES=3", "HOST_CAPTURE_FRAMES=1", "HOSTNAME=x"}, ""},
        {{"HOST_FRAME=3"}, "HOST_FRAME is"},
        {{"HOST_FRAMES=3", "HOST_HEADLES=1", "HOST_=", "HOST_KEYS=up:0"}, "HOST_HEADLES, HOST_ are"},
        {{"HOST_LINE\nBREAK=1"}, "HOST_LINE\\x0ABREAK is"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> environment = c.environment;
        environment.push_back(nullptr);
        const std::string line = host::UnknownRunControls(environment.data());
        if (!*c.names) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_EQ(line.rfind(std::string(c.names) + " not a run control of the host, and ignored; it knows HOST_", 0),
                  0u)
            << line;
        EXPECT_NE(line.find(" HOST_CAPTURE_FRAMES"), std::string::npos) << line;
    }
}

}  // namespace

// The window program run as its own process under the run controls: it
// must end its normal way, with only its own lines and the host's on
// standard error.
#include "png_reader.h"
#include "window_pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int exitCode;
    std::string standardError;
};

// Runs the program with exactly these variables (and PATH, and the
// sanitizers' options when a sanitizer build runs the tests).
Outcome RunProgram(const std::map<std::string, std::string>& variables) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    for (const auto& variable : variables) environment.push_back(variable.first + "=" + variable.second);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        char program[] = WINDOW_PROGRAM;
        char* argv[] = {program, nullptr};
        execve(program, argv, envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string said;
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) said.append(buffer, count);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), said};
}

class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/host-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + directory + "'").c_str()); }
    std::string directory;
};

TEST_F(HeadlessRunTest, RunsToItsFrameBudgetWithKeysAndCapture) {
    const Outcome outcome = RunProgram({{"HOST_HEADLESS", "1"},
                                        {"HOST_FRAMES", "5"},
                                        {"HOST_KEYS", "up:1-2,x:2"},
                                        {"HOST_CAPTURE", directory + "/last.png"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "frame 1: up\nframe 2: up x\n5 frames shown.\n");

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPng(directory + "/last.png", &pixels, &width, &height));
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    size_t wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            wrong += pixels[static_cast<size_t>(y) * width + x] != ProgramPixel(4, x, y);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(HeadlessRunTest, AltF4EndsTheRun) {
    const Outcome outcome =
        RunProgram({{"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "50"}, {"HOST_KEYS", "alt:2-3,f4:3"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "3 frames shown.\n");
}

TEST_F(HeadlessRunTest, WithoutADisplayItRunsHeadlessAndSaysSo) {
    const Outcome outcome = RunProgram({{"HOST_FRAMES", "2"}});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError,
              "host: no DISPLAY or WAYLAND_DISPLAY, running headless as with HOST_HEADLESS=1\n"
              "2 frames shown.\n");
}

TEST_F(HeadlessRunTest, ADisplayThatDoesNotAnswerGivesNoWindow) {
    const Outcome outcome = RunProgram({{"DISPLAY", ":97"}, {"HOST_FRAMES", "2"}});
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string first = "host: cannot open the display DISPLAY=\":97\": ";
    EXPECT_EQ(outcome.standardError.rfind(first, 0), 0u) << outcome.standardError;
    const size_t lineEnd = outcome.standardError.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(outcome.standardError.substr(lineEnd + 1), "No window.\n");
}

TEST_F(HeadlessRunTest, ABadControlStopsTheProgramBeforeItStarts) {
    const Outcome outcome = RunProgram({{"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "many"},
                                        {"HOST_CAPTURE", directory + "/x.png"}});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.standardError,
              "host: HOST_FRAMES=\"many\": takes the number of frames to present before "
              "closing, 1 or more\n");
    EXPECT_NE(access((directory + "/x.png").c_str(), F_OK), 0);
}

}  // namespace

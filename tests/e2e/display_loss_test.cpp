// The display connection lost while the demo runs: an X server started for
// the test is killed once the demo has started on it.
#include "run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kDemo = OXU_DEMO_PATH;

// An X server on a display number it picks itself (-displayfd: a number
// chosen here could be taken by another test's server starting at the same
// time), or none when Xvfb is missing.
class XServer {
public:
    XServer() {
        const char* paths[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string program;
        for (const char* path : paths)
            if (access(path, X_OK) == 0) program = path;
        if (program.empty()) return;
        int ends[2];
        if (pipe(ends) != 0) return;
        std::string displayFd = "-displayfd", fd = std::to_string(ends[1]), screen = "-screen",
                    size = "0", geometry = "1024x768x24", tcp = "-nolisten", protocol = "tcp";
        char* argv[] = {program.data(), displayFd.data(), fd.data(), screen.data(), size.data(),
                        geometry.data(), tcp.data(), protocol.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        // The number, newline-terminated, once the server listens.
        std::string number;
        pollfd ready = {ends[0], POLLIN, 0};
        char ch;
        while (pid_ > 0 && poll(&ready, 1, 20000) > 0 && read(ends[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(ends[0]);
        if (number.empty()) {
            Kill();
            return;
        }
        display_ = ":" + number;
    }
    ~XServer() { Kill(); }

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string display_;
    pid_t pid_ = -1;
};

TEST(DemoDisplayLoss, TheProgramEndsItsNormalWay) {
    XServer server;
    if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
    // Many frames: the run ends only by the loss of its display.
    const ProgramResult run = RunProgram(
        kDemo, {{"DISPLAY", server.display()}, {"WAYLAND_DISPLAY", ""}, {"HOST_FRAMES", "1000000"}},
        60, Inherit::AllButHostControls, [&](const std::string& soFar) {
            if (soFar.find("Init done.\n") != std::string::npos) server.Kill();
        });
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    const std::string lost = "host: lost the display DISPLAY=\"" + server.display() +
                             "\"; closing the window\n";
    EXPECT_NE(run.standardError.find("Init done.\n" + lost), std::string::npos) << run.standardError;
    EXPECT_TRUE(std::regex_search(run.standardError, std::regex("\\nFinishing\\.\\.The End\\.$")))
        << run.standardError;
}

}  // namespace

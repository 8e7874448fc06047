// The display connection lost while the demo runs: an X server started for
// the test is killed once the demo has started on it, or the connections
// to it are cut after a given number of bytes, at every stage of start-up.
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A display over TCP on 127.0.0.1 that relays every connection to the X
// server's socket, until `cut` bytes (both ways, all connections) have
// passed: then it closes every connection and takes no more.
class CuttingProxy {
public:
    CuttingProxy(const std::string& serverDisplay, size_t cut) : cut_(cut) {
        server_ = "/tmp/.X11-unix/X" + serverDisplay.substr(1);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;  // past the connections of the run before
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        for (int number = 40; number < 100 && display_.empty(); ++number) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(listener_, 16) == 0)
                display_ = "127.0.0.1:" + std::to_string(number);
        }
        if (!display_.empty()) relay_ = std::thread([this] { Relay(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        if (relay_.joinable()) relay_.join();
        for (int fd : fds_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    const std::string& display() const { return display_; }
    size_t passed() const { return passed_; }

private:
    void Relay() {
        std::vector<char> buffer(65536);
        while (!stop_) {
            std::vector<pollfd> polls;
            if (listener_ >= 0) polls.push_back({listener_, POLLIN, 0});
            for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
            if (poll(polls.data(), polls.size(), 20) <= 0) continue;
            for (const pollfd& p : polls) {
                if (p.revents == 0) continue;
                if (p.fd == listener_) {
                    Accept();
                    continue;
                }
                const size_t at = size_t(std::find(fds_.begin(), fds_.end(), p.fd) - fds_.begin());
                if (at >= fds_.size()) continue;  // closed this round
                const int to = fds_[at ^ 1];
                const ssize_t got = read(p.fd, buffer.data(), buffer.size());
                if (got <= 0) {
                    ClosePair(at & ~size_t(1));
                    continue;
                }
                size_t length = size_t(got);
                const bool cutHere = passed_ + length >= cut_;
                if (cutHere) length = cut_ - passed_;
                if (length > 0 && write(to, buffer.data(), length) < 0) ClosePair(at & ~size_t(1));
                passed_ += length;
                if (cutHere) {
                    Cut();
                    break;
                }
            }
        }
    }
    void Accept() {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server_.c_str());
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(server);
            close(client);
            return;
        }
        fds_.push_back(client);
        fds_.push_back(server);
    }
    void ClosePair(size_t first) {
        close(fds_[first]);
        close(fds_[first + 1]);
        fds_.erase(fds_.begin() + long(first), fds_.begin() + long(first) + 2);
    }
    // As a display that goes away: every connection ends, none is taken.
    void Cut() {
        for (int fd : fds_) close(fd);
        fds_.clear();
        close(listener_);
        listener_ = -1;
    }

    std::string server_, display_;
    size_t cut_;
    int listener_ = -1;
    std::vector<int> fds_;  // client, server, client, server ...
    std::atomic<size_t> passed_{0};
    std::atomic<bool> stop_{false};
    std::thread relay_;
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

TEST(DemoDisplayLoss, ALossAtAnyMomentOfStartUpIsSaidAndTheProgramEndsItsWay) {
    XServer server;
    if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
    // The bytes that pass before "Init done.": start-up, display opened,
    // window made and shown, device made.
    size_t startUp = 0;
    {
        CuttingProxy proxy(server.display(), SIZE_MAX);
        ASSERT_FALSE(proxy.display().empty());
        const ProgramResult run = RunProgram(
            kDemo, {{"DISPLAY", proxy.display()}, {"WAYLAND_DISPLAY", ""}, {"HOST_FRAMES", "2"}}, 60,
            Inherit::AllButHostControls, [&](const std::string& soFar) {
                if (startUp == 0 && soFar.find("Init done.\n") != std::string::npos) startUp = proxy.passed();
            });
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        ASSERT_GT(startUp, 1000u) << run.standardError;
    }
    int lostWithoutWindow = 0, lostWithWindow = 0, notOpened = 0;
    std::vector<size_t> cuts = {1, 12, 100, 400};
    for (int k = 1; k <= 40; ++k) cuts.push_back(startUp * size_t(k) / 40);
    // What SDL and Xlib made for a display lost while SDL opened it is left
    // to the process's end with the dead connection: not a leak to report.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    for (size_t cut : cuts) {
        CuttingProxy proxy(server.display(), cut);
        ASSERT_FALSE(proxy.display().empty());
        const ProgramResult run = RunProgram(kDemo,
                                             {{"DISPLAY", proxy.display()},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"HOST_FRAMES", "1000000"},
                                              {"ASAN_OPTIONS", noLeakCheck}},
                                             60);
        const std::string& err = run.standardError;
        EXPECT_EQ(run.exitCode, 0) << "cut after " << cut << " bytes:\n" << err;
        // A started engine closes its way; one whose Init failed, silently.
        if (err.find("Init done.\n") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(err, std::regex("\\nFinishing\\.\\.The End\\.$"))) << cut << ":\n" << err;
        }
        const std::string lost = "host: lost the display DISPLAY=\"" + proxy.display() + "\"; ";
        if (err.find(lost + "no window is opened\n") != std::string::npos) {
            ++lostWithoutWindow;
        } else if (err.find("Init done.\n" + lost + "closing the window\n") != std::string::npos) {
            ++lostWithWindow;
        } else if (err.find("host: cannot open the display DISPLAY=\"" + proxy.display() + "\"") !=
                   std::string::npos) {
            ++notOpened;
        } else {
            ADD_FAILURE() << "cut after " << cut << " bytes: no line says why the run ended:\n" << err;
        }
    }
    // The cuts fall before the display is open, while it opens or the
    // window is made, and once the program runs.
    EXPECT_GT(notOpened, 0);
    EXPECT_GT(lostWithoutWindow, 0);
    EXPECT_GT(lostWithWindow, 0);
}

}  // namespace

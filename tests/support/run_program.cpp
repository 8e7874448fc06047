#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

bool Inherited(const std::string& name, Inherit inherit) {
    if (inherit == Inherit::AllButHostControls) return name.rfind("HOST_", 0) != 0;
    return name == "PATH" || name == "ASAN_OPTIONS" || name == "LSAN_OPTIONS" ||
           name == "UBSAN_OPTIONS";
}

}  // namespace

StartedProgram StartProgram(const std::string& path,
                            const std::map<std::string, std::string>& env, Inherit inherit,
                            const std::vector<std::string>& arguments) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (Inherited(name, inherit) && env.count(name) == 0) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int errPipe[2], outPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(errPipe[1]);
    close(outPipe[1]);
    if (spawned != 0) {
        close(errPipe[0]);
        close(outPipe[0]);
        throw std::runtime_error("cannot start " + path);
    }
    return StartedProgram{pid, errPipe[0], outPipe[0]};
}

ProgramResult FinishProgram(StartedProgram& program, int timeoutSeconds, const Watch& watch) {
    const pid_t pid = program.pid;
    ProgramResult result;
    pollfd fds[2] = {{program.errFd, POLLIN, 0}, {program.outFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.standardError, &result.standardOutput};
    const time_t deadline = time(nullptr) + timeoutSeconds;
    int open = 2;
    while (open > 0 && time(nullptr) < deadline) {
        if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
                if (i == 0 && watch) watch(result.standardError);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    if (open > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (open == 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    program = StartedProgram();
    return result;
}

ProgramResult RunProgram(const std::string& path, const std::map<std::string, std::string>& env,
                         int timeoutSeconds, Inherit inherit, const Watch& watch) {
    StartedProgram program = StartProgram(path, env, inherit);
    return FinishProgram(program, timeoutSeconds, watch);
}

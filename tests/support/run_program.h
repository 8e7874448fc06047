// Runs a program to its end with extra environment variables, collecting
// its standard error and exit code.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the program sees of this process's environment besides `env`.
enum class Inherit {
    AllButHostControls,     // everything but the HOST_ run controls
    OnlyPathAndSanitizers,  // PATH and the sanitizers' options
};

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit by itself
    std::string standardError;
    std::string standardOutput;
};

// `watch`, when given, sees the standard error so far after each read of it.
using Watch = std::function<void(const std::string&)>;

ProgramResult RunProgram(const std::string& path, const std::map<std::string, std::string>& env,
                         int timeoutSeconds = 120, Inherit inherit = Inherit::AllButHostControls,
                         const Watch& watch = nullptr);

// The same in two steps, for a program that a test works with while it runs.
struct StartedProgram {
    int pid = -1;
    int errFd = -1;
    int outFd = -1;
};
StartedProgram StartProgram(const std::string& path,
                            const std::map<std::string, std::string>& env,
                            Inherit inherit = Inherit::AllButHostControls,
                            const std::vector<std::string>& arguments = {});
ProgramResult FinishProgram(StartedProgram& program, int timeoutSeconds = 120,
                            const Watch& watch = nullptr);

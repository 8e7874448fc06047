// Runs a program to its end with extra environment variables, collecting
// its standard error and exit code.
#pragma once

#include <functional>
#include <map>
#include <string>

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit by itself
    std::string standardError;
    std::string standardOutput;
};

// `watch`, when given, sees the standard error so far after each read of it.
ProgramResult RunProgram(const std::string& path, const std::map<std::string, std::string>& env,
                         int timeoutSeconds = 120,
                         const std::function<void(const std::string&)>& watch = nullptr);

// The start-up code: a Windows program's entry, called from main.
#include <windows.h>

#include <string>

#include "command_line.h"
#include "startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, PWSTR commandLine,
                    int showCommand);

int main(int argc, char** argv) {
    host::KeepStandardStreamsOpen();
    host::IgnoreBrokenPipes();
    host::ReadRunControls();
    std::wstring commandLine = host::CommandLineFromArguments(argc, argv);
    return wWinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}

// The start-up code: a Windows program's entry, called from main.
#include <windows.h>

#include "startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, PWSTR commandLine,
                    int showCommand);

int main() {
    host::ReadRunControls();
    wchar_t commandLine[] = L"";
    return wWinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
}

// Asks "Save the changes?" in a message box of Yes, No and Cancel, No the
// default, and writes "answer <ID>\n" to the debugger output.
#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const int answer =
        MessageBoxA(nullptr, "Save the changes?", "OXU question", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    char line[32];
    std::snprintf(line, sizeof line, "answer %d\n", answer);
    OutputDebugStringA(line);
    return 0;
}

// The window class registry: one class per module and name.
#pragma once

#include <windows.h>

#include <string>

namespace host {

struct WindowClass {
    HINSTANCE instance;
    std::string name;
    ATOM atom;
    WNDPROC procedure;
    int windows;  // live windows of the class
};

// By name (compared without regard to case, as Windows does) or by atom.
WindowClass* FindClass(HINSTANCE instance, LPCSTR name);

// The program's own module handle, which a null module also means.
HINSTANCE ProgramModule();

void ResetClasses();

}  // namespace host

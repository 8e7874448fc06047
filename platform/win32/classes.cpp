#include "classes.h"

#include <cstdint>
#include <memory>
#include <new>
#include <strings.h>
#include <vector>

namespace host {
namespace {

std::vector<std::unique_ptr<WindowClass>> s_classes;
ATOM s_nextAtom = 0xC000;  // where Windows' string atoms begin

// Values below 0x10000 in a class-name pointer are atoms.
bool IsAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

HINSTANCE Module(HINSTANCE instance) { return instance ? instance : ProgramModule(); }

}  // namespace

HINSTANCE ProgramModule() {
    static int s_image;
    return reinterpret_cast<HINSTANCE>(&s_image);
}

WindowClass* FindClass(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    instance = Module(instance);
    for (auto& windowClass : s_classes) {
        if (windowClass->instance != instance) continue;
        if (IsAtom(name) ? windowClass->atom == reinterpret_cast<uintptr_t>(name)
                         : strcasecmp(windowClass->name.c_str(), name) == 0) {
            return windowClass.get();
        }
    }
    return nullptr;
}

void ResetClasses() { s_classes.clear(); }

}  // namespace host

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
        host::IsAtom(lpWndClass->lpszClassName) || !lpWndClass->lpszClassName[0]) {
        return 0;
    }
    if (lpWndClass->cbClsExtra < 0 || lpWndClass->cbWndExtra < 0) return 0;
    if (host::FindClass(lpWndClass->hInstance, lpWndClass->lpszClassName)) return 0;
    if (host::s_nextAtom == 0) return 0;  // every atom is taken

    // Without memory for it, no class: 0, as Windows gives.
    try {
        auto windowClass = std::make_unique<host::WindowClass>();
        windowClass->instance = host::Module(lpWndClass->hInstance);
        windowClass->name = lpWndClass->lpszClassName;
        windowClass->atom = host::s_nextAtom;
        windowClass->procedure = lpWndClass->lpfnWndProc;
        windowClass->windows = 0;
        host::s_classes.push_back(std::move(windowClass));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return host::s_nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    host::WindowClass* windowClass = host::FindClass(hInstance, lpClassName);
    if (!windowClass || windowClass->windows > 0) return FALSE;
    for (auto it = host::s_classes.begin(); it != host::s_classes.end(); ++it) {
        if (it->get() == windowClass) {
            host::s_classes.erase(it);
            break;
        }
    }
    return TRUE;
}

}  // extern "C"

// Window creation, showing and destruction.
#include "classes.h"
#include "display_loss.h"
#include "frame_script.h"
#include "geometry.h"
#include "host_log.h"
#include "message_queue.h"
#include "run_controls.h"
#include "video.h"
#include "windows_table.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <new>

namespace host {
namespace {

std::map<HWND, std::unique_ptr<Window>> s_windows;
uintptr_t s_lastId = 0;
bool s_anyWindowMade = false;

HWND NewHandle() {
    // Handles are never reused, so a stale one stays invalid.
    return reinterpret_cast<HWND>(uintptr_t{0x10000} + 4 * ++s_lastId);
}

void SetVisible(Window* window, bool visible) {
    if (window->visible == visible) return;
    window->visible = visible;
    if (DisplayLost()) return;
    if (visible) {
        SDL_ShowWindow(window->sdlWindow);
    } else {
        SDL_HideWindow(window->sdlWindow);
    }
}

void Forget(Window* window) {
    const HWND handle = window->handle;
    DropWindowMessages(handle);
    // A lost display would wait for ever for the window's destruction.
    if (!DisplayLost()) SDL_DestroyWindow(window->sdlWindow);
    if (window->windowClass) --window->windowClass->windows;
    s_windows.erase(handle);
}

}  // namespace

Window* FindWindow(HWND handle) {
    auto found = s_windows.find(handle);
    return found == s_windows.end() ? nullptr : found->second.get();
}

Window* FindWindowBySdlId(uint32_t sdlId) {
    for (auto& entry : s_windows) {
        if (entry.second->sdlId == sdlId) return entry.second.get();
    }
    return nullptr;
}

Window* AnyWindow() { return s_windows.empty() ? nullptr : s_windows.begin()->second.get(); }

void DestroyAllWindows() {
    while (!s_windows.empty()) Forget(s_windows.begin()->second.get());
    s_anyWindowMade = false;
}

}  // namespace host

extern "C" {

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    host::Controls();
    host::WindowClass* windowClass = host::FindClass(hInstance, lpClassName);
    if (!windowClass) return nullptr;
    if (hWndParent && !host::FindWindow(hWndParent)) return nullptr;
    if (!host::StartVideo()) return nullptr;

    const host::ClientRect client = host::ClientFromOuter(dwStyle, X, Y, nWidth, nHeight);
    // CW_USEDEFAULT in X picks the position and, as on Windows, Y is then
    // ignored, whatever it holds.
    const int sdlX = X == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : client.x;
    const int sdlY = X == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : client.y;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!client.decorated) flags |= SDL_WINDOW_BORDERLESS;
    // SDL needs at least one pixel; the client size stays as Windows gives it.
    struct Make {
        const char* title;
        int x, y, width, height;
        Uint32 flags;
        SDL_Window* made;
    } make{lpWindowName ? lpWindowName : "", sdlX, sdlY, client.width > 0 ? client.width : 1,
           client.height > 0 ? client.height : 1, flags, nullptr};
    host::CallWatchingTheDisplay([](void* data) {
        Make& m = *static_cast<Make*>(data);
        m.made = SDL_CreateWindow(m.title, m.x, m.y, m.width, m.height, m.flags);
    }, &make);
    SDL_Window* sdlWindow = host::DisplayLost() ? nullptr : make.made;
    if (!sdlWindow) {
        if (host::DisplayLost()) {
            host::SayDisplayLost("no window is opened");
        } else {
            host::HostLine(std::string("cannot create a window: ") + SDL_GetError());
        }
        return nullptr;
    }

    // Without memory for its record, no window: NULL, as Windows gives.
    host::Window* window = nullptr;
    try {
        auto record = std::make_unique<host::Window>();
        window = record.get();
        window->handle = host::NewHandle();
        window->procedure = windowClass->procedure;
        window->windowClass = windowClass;
        window->sdlWindow = sdlWindow;
        window->sdlId = SDL_GetWindowID(sdlWindow);
        window->clientWidth = client.width;
        window->clientHeight = client.height;
        window->visible = false;
        window->destroying = false;
        host::s_windows[window->handle] = std::move(record);
    } catch (const std::bad_alloc&) {
        SDL_DestroyWindow(sdlWindow);
        return nullptr;
    }
    host::WatchDisplay(sdlWindow);
    ++windowClass->windows;
    const HWND handle = window->handle;

    CREATESTRUCTA create = {};
    create.lpCreateParams = lpParam;
    create.hInstance = hInstance;
    create.hMenu = hMenu;
    create.hwndParent = hWndParent;
    create.cy = nHeight;
    create.cx = nWidth;
    create.y = Y;
    create.x = X;
    create.style = static_cast<LONG>(dwStyle);
    create.lpszName = lpWindowName;
    create.lpszClass = lpClassName;
    create.dwExStyle = dwExStyle;
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);

    // A window procedure refuses creation with FALSE from WM_NCCREATE or -1
    // from WM_CREATE.
    // The procedure may also destroy the window itself while it is made.
    const WNDPROC procedure = window->procedure;
    if (!procedure(handle, WM_NCCREATE, 0, createParam)) {
        window = host::FindWindow(handle);
        if (window && !window->destroying) {
            window->destroying = true;
            procedure(handle, WM_NCDESTROY, 0, 0);
            host::Forget(window);
        }
        return nullptr;
    }
    if (!host::FindWindow(handle)) return nullptr;
    if (procedure(handle, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    window = host::FindWindow(handle);
    if (!window || window->destroying) return nullptr;
    if (dwStyle & WS_VISIBLE) host::SetVisible(window, true);

    if (!host::s_anyWindowMade) {
        host::s_anyWindowMade = true;
        host::FirstWindowReady(handle);
    }
    return handle;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    host::Window* window = host::FindWindow(hWnd);
    if (!window) return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    switch (nCmdShow) {
        case SW_HIDE:
            host::SetVisible(window, false);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            host::SetVisible(window, true);
            SDL_MinimizeWindow(window->sdlWindow);
            break;
        case SW_RESTORE:
            host::SetVisible(window, true);
            SDL_RestoreWindow(window->sdlWindow);
            break;
        default:
            if (nCmdShow < 0 || nCmdShow > SW_FORCEMINIMIZE) return wasVisible;
            host::SetVisible(window, true);
            break;
    }
    return wasVisible;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    host::Window* window = host::FindWindow(hWnd);
    if (!window || window->destroying) return FALSE;
    window->destroying = true;
    host::SetVisible(window, false);
    window->procedure(hWnd, WM_DESTROY, 0, 0);
    window->procedure(hWnd, WM_NCDESTROY, 0, 0);
    host::Forget(window);
    return TRUE;
}

}  // extern "C"

// What a window does with a message its procedure leaves to the system.
#include "windows_table.h"

#include <windows.h>

extern "C" LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    host::Window* window = host::FindWindow(hWnd);
    if (!window) return 0;
    switch (Msg) {
        case WM_NCCREATE:
            return TRUE;  // creation goes on
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 is the system menu's Close.
            if (wParam == VK_F4) window->procedure(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are the system's own.
            if ((wParam & 0xFFF0) == SC_CLOSE) window->procedure(hWnd, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

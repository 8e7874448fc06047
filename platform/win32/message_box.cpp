// MessageBoxA and MessageBoxW: the text on standard error, then a box in a
// window, answered by the user; headless, the default button at once.
#include "host_log.h"
#include "video.h"
#include "windows_table.h"

#include <windows.h>

#include <SDL.h>

#include <cstring>
#include <new>
#include <string>

namespace host {
namespace {

struct Button {
    int id;
    const char* text;
};

// The buttons of each MB_ type, in Windows' order; empty for an unknown one.
int ButtonsOf(UINT type, Button (&buttons)[3]) {
    switch (type & 0xFu) {
        case MB_OK: buttons[0] = {IDOK, "OK"}; return 1;
        case MB_OKCANCEL: buttons[0] = {IDOK, "OK"}; buttons[1] = {IDCANCEL, "Cancel"}; return 2;
        case MB_ABORTRETRYIGNORE:
            buttons[0] = {IDABORT, "Abort"};
            buttons[1] = {IDRETRY, "Retry"};
            buttons[2] = {IDIGNORE, "Ignore"};
            return 3;
        case MB_YESNOCANCEL:
            buttons[0] = {IDYES, "Yes"};
            buttons[1] = {IDNO, "No"};
            buttons[2] = {IDCANCEL, "Cancel"};
            return 3;
        case MB_YESNO: buttons[0] = {IDYES, "Yes"}; buttons[1] = {IDNO, "No"}; return 2;
        case MB_RETRYCANCEL: buttons[0] = {IDRETRY, "Retry"}; buttons[1] = {IDCANCEL, "Cancel"}; return 2;
        case MB_CANCELTRYCONTINUE:
            buttons[0] = {IDCANCEL, "Cancel"};
            buttons[1] = {IDTRYAGAIN, "Try Again"};
            buttons[2] = {IDCONTINUE, "Continue"};
            return 3;
        default: return 0;
    }
}

Uint32 IconOf(UINT type) {
    switch (type & 0xF0u) {
        case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
        default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// UTF-16 (or, with a 32-bit wchar_t, code points) as UTF-8; what does not
// decode becomes U+FFFD.
std::string Utf8(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        uint32_t code = static_cast<uint32_t>(*text);
        if (code >= 0xD800 && code <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(text[1]) - 0xDC00);
            ++text;
        } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

int ShowMessageBox(HWND window, const std::string& text, const std::string& caption, UINT type) {
    Button buttons[3] = {};
    const int count = ButtonsOf(type, buttons);
    if (count == 0) return 0;  // as Windows: an invalid type shows nothing
    const int defaultIndex = int((type >> 8) & 0xFu) < count ? int((type >> 8) & 0xFu) : 0;
    HostLine("message box \"" + OneLine(caption) + "\": " + OneLine(text));
    const char* driver = StartVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || std::strcmp(driver, "dummy") == 0) return buttons[defaultIndex].id;

    // Return answers the default button; Escape answers Cancel where there
    // is one, and OK when it is the only button, as Windows does.
    SDL_MessageBoxButtonData data[3] = {};
    for (int i = 0; i < count; ++i) {
        data[i].buttonid = buttons[i].id;
        data[i].text = buttons[i].text;
        if (i == defaultIndex) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == IDCANCEL || count == 1) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    const Window* parent = window ? FindWindow(window) : nullptr;
    SDL_MessageBoxData box = {};
    box.flags = IconOf(type);
    box.window = parent ? parent->sdlWindow : nullptr;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = count;
    box.buttons = data;
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0 || answer <= 0) {
        HostLine(std::string("cannot show the message box: ") + SDL_GetError() + "; answered by its default button");
        return buttons[defaultIndex].id;
    }
    return answer;
}

}  // namespace
}  // namespace host

extern "C" {

// Both give 0, as Windows does on failure, when memory runs out.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    try {
        return host::ShowMessageBox(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    try {
        return host::ShowMessageBox(hWnd, host::Utf8(lpText), lpCaption ? host::Utf8(lpCaption) : "Error",
                                    uType);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // extern "C"

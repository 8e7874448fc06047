#include "keyboard.h"

#include "message_queue.h"
#include "video.h"

#include <cstring>

namespace host {
namespace {

const KeyInfo kKeys[] = {
    {"a", 'A', 0x1E, false}, {"b", 'B', 0x30, false}, {"c", 'C', 0x2E, false},
    {"d", 'D', 0x20, false}, {"e", 'E', 0x12, false}, {"f", 'F', 0x21, false},
    {"g", 'G', 0x22, false}, {"h", 'H', 0x23, false}, {"i", 'I', 0x17, false},
    {"j", 'J', 0x24, false}, {"k", 'K', 0x25, false}, {"l", 'L', 0x26, false},
    {"m", 'M', 0x32, false}, {"n", 'N', 0x31, false}, {"o", 'O', 0x18, false},
    {"p", 'P', 0x19, false}, {"q", 'Q', 0x10, false}, {"r", 'R', 0x13, false},
    {"s", 'S', 0x1F, false}, {"t", 'T', 0x14, false}, {"u", 'U', 0x16, false},
    {"v", 'V', 0x2F, false}, {"w", 'W', 0x11, false}, {"x", 'X', 0x2D, false},
    {"y", 'Y', 0x15, false}, {"z", 'Z', 0x2C, false},
    {"0", '0', 0x0B, false}, {"1", '1', 0x02, false}, {"2", '2', 0x03, false},
    {"3", '3', 0x04, false}, {"4", '4', 0x05, false}, {"5", '5', 0x06, false},
    {"6", '6', 0x07, false}, {"7", '7', 0x08, false}, {"8", '8', 0x09, false},
    {"9", '9', 0x0A, false},
    {"left", VK_LEFT, 0x4B, true}, {"up", VK_UP, 0x48, true},
    {"right", VK_RIGHT, 0x4D, true}, {"down", VK_DOWN, 0x50, true},
    {"f1", VK_F1, 0x3B, false}, {"f2", VK_F1 + 1, 0x3C, false}, {"f3", VK_F1 + 2, 0x3D, false},
    {"f4", VK_F4, 0x3E, false}, {"f5", VK_F1 + 4, 0x3F, false}, {"f6", VK_F1 + 5, 0x40, false},
    {"f7", VK_F1 + 6, 0x41, false}, {"f8", VK_F1 + 7, 0x42, false},
    {"f9", VK_F1 + 8, 0x43, false}, {"f10", VK_F1 + 9, 0x44, false},
    {"f11", VK_F1 + 10, 0x57, false}, {"f12", VK_F12, 0x58, false},
    {"escape", VK_ESCAPE, 0x01, false}, {"space", VK_SPACE, 0x39, false},
    {"return", VK_RETURN, 0x1C, false}, {"shift", VK_SHIFT, 0x2A, false},
    {"control", VK_CONTROL, 0x1D, false}, {"alt", VK_MENU, 0x38, false},
};

const int kF10 = VK_F1 + 9;
const uint8_t kRightShiftScan = 0x36;

// One byte per virtual key, as Windows keeps them: 0x80 down, 0x01 toggled.
struct KeyStates {
    uint8_t bytes[256];
};
KeyStates s_input = {};   // as input arrives
KeyStates s_thread = {};  // as messages are taken from the queue

// Shift, Control and Alt are kept per side as well; the generic key is down
// while either side is.
int SideKey(int virtualKey, uint8_t scanCode, bool extended) {
    switch (virtualKey) {
        case VK_SHIFT: return scanCode == kRightShiftScan ? VK_RSHIFT : VK_LSHIFT;
        case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
        case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
        default: return 0;
    }
}

int OtherSide(int side) {
    switch (side) {
        case VK_LSHIFT: return VK_RSHIFT;
        case VK_RSHIFT: return VK_LSHIFT;
        case VK_LCONTROL: return VK_RCONTROL;
        case VK_RCONTROL: return VK_LCONTROL;
        case VK_LMENU: return VK_RMENU;
        default: return VK_LMENU;
    }
}

bool Down(const KeyStates& states, int virtualKey) {
    return (states.bytes[virtualKey & 0xFF] & 0x80) != 0;
}

void SetKey(KeyStates* states, int virtualKey, bool down) {
    uint8_t& byte = states->bytes[virtualKey & 0xFF];
    if (down && !(byte & 0x80)) byte ^= 0x01;
    byte = static_cast<uint8_t>(down ? (byte | 0x80) : (byte & ~0x80));
}

void Apply(KeyStates* states, int virtualKey, uint8_t scanCode, bool extended, bool down) {
    const int side = SideKey(virtualKey, scanCode, extended);
    if (side) {
        SetKey(states, side, down);
        SetKey(states, virtualKey, down || Down(*states, OtherSide(side)));
    } else {
        SetKey(states, virtualKey, down);
    }
}

}  // namespace

const KeyInfo* FindKeyByName(const std::string& name) {
    for (const KeyInfo& key : kKeys) {
        if (name == key.name) return &key;
    }
    return nullptr;
}

const KeyInfo* FindKeyByVirtualKey(int virtualKey) {
    for (const KeyInfo& key : kKeys) {
        if (key.virtualKey == virtualKey) return &key;
    }
    return nullptr;
}

void InputKey(HWND window, int virtualKey, uint8_t scanCode, bool extended, bool down) {
    const int side = SideKey(virtualKey, scanCode, extended);
    const bool wasDown = Down(s_input, side ? side : virtualKey);
    Apply(&s_input, virtualKey, scanCode, extended, down);

    // Alt makes the system variants, unless Control is held with it (AltGr);
    // F10 alone is the menu key.
    const bool altHeld = Down(s_input, VK_MENU) || virtualKey == VK_MENU;
    const bool system =
        (altHeld && !Down(s_input, VK_CONTROL)) || (virtualKey == kF10 && !Down(s_input, VK_CONTROL));
    UINT message;
    if (down) {
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    } else {
        message = system ? WM_SYSKEYUP : WM_KEYUP;
    }

    uint32_t lParam = 1u | (uint32_t{scanCode} << 16);
    if (extended) lParam |= 1u << 24;
    if (altHeld) lParam |= 1u << 29;
    if (!down || wasDown) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    PostToQueue(window, message, static_cast<WPARAM>(virtualKey),
                static_cast<LPARAM>(static_cast<int32_t>(lParam)));
}

bool InputKeyDown(int virtualKey) { return Down(s_input, virtualKey); }

void KeyMessageTaken(const MSG& message) {
    bool down;
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: down = true; break;
        case WM_KEYUP:
        case WM_SYSKEYUP: down = false; break;
        default: return;
    }
    const uint32_t lParam = static_cast<uint32_t>(message.lParam);
    Apply(&s_thread, static_cast<int>(message.wParam & 0xFF), static_cast<uint8_t>(lParam >> 16),
          (lParam >> 24) & 1u, down);
}

void ResetKeyboard() {
    std::memset(&s_input, 0, sizeof s_input);
    std::memset(&s_thread, 0, sizeof s_thread);
}

}  // namespace host

extern "C" SHORT WINAPI GetKeyState(int nVirtKey) {
    // The byte sign-extended, as Windows reports it: 0xFF80 down, 0x0001 toggled.
    const int8_t byte = static_cast<int8_t>(host::s_thread.bytes[nVirtKey & 0xFF]);
    return static_cast<SHORT>(byte);
}

// The key as input has come so far, ahead of the messages: what has
// arrived is taken from SDL first. The low bit ("pressed since the last
// call") is one Windows asks programs not to rely on: 0 here.
extern "C" SHORT WINAPI GetAsyncKeyState(int vKey) {
    if (vKey < 0 || vKey > 0xFF) return 0;
    host::PumpEvents();
    return host::InputKeyDown(vKey) ? static_cast<SHORT>(0x8000) : 0;
}

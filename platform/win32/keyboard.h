// Keys: the virtual-key table, key messages made from key input, and the
// key state that GetKeyState reports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace host {

struct KeyInfo {
    const char* name;  // lower case, as in key scripts
    int virtualKey;
    uint8_t scanCode;  // PC scan code set 1
    bool extended;
};

const KeyInfo* FindKeyByName(const std::string& name);
const KeyInfo* FindKeyByVirtualKey(int virtualKey);

// A key went down (repeat: again while held) or up: queues WM_KEYDOWN,
// WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP for the window with the usual
// lParam. Nothing that GetKeyState reports changes until the message is
// taken from the queue.
void InputKey(HWND window, int virtualKey, uint8_t scanCode, bool extended, bool down);

// Whether a key is down as far as input has arrived (ahead of the queue).
bool InputKeyDown(int virtualKey);

// A key message was taken from the queue: GetKeyState follows it.
void KeyMessageTaken(const MSG& message);

void ResetKeyboard();

}  // namespace host

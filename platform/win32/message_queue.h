// The thread's message queue: posted messages in order and the quit flag.
#pragma once

#include <windows.h>

namespace host {

// Appends a posted message stamped with the clock; false when the queue is
// full (the message is dropped).
bool PostToQueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Drops the messages waiting for a window that is being destroyed.
void DropWindowMessages(HWND window);

void ResetQueue();

}  // namespace host

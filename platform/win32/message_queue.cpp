#include "message_queue.h"

#include "keyboard.h"
#include "video.h"
#include "windows_table.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstddef>

namespace host {
namespace {

// Posted messages in order, in room of their own: posting allocates
// nothing, and a full queue refuses the message, as Windows' does at its
// limit of 10,000.
constexpr size_t kQueueLimit = 10000;
MSG s_queue[kQueueLimit];
size_t s_queued = 0;
bool s_quitPosted = false;
int s_quitCode = 0;

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

bool Matches(const MSG& message, HWND window, UINT first, UINT last) {
    if (window == kThreadMessagesOnly) {
        if (message.hwnd) return false;
    } else if (window && message.hwnd != window) {
        return false;
    }
    if (first == 0 && last == 0) return true;
    return message.message >= first && message.message <= last;
}

MSG* QueueEnd() { return s_queue + s_queued; }

MSG* FindMatch(HWND window, UINT first, UINT last) {
    return std::find_if(s_queue, QueueEnd(), [&](const MSG& message) {
        return Matches(message, window, first, last);
    });
}

}  // namespace

bool PostToQueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (s_queued == kQueueLimit) return false;
    MSG& posted = s_queue[s_queued++];
    posted = MSG();
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.time = timeGetTime();
    return true;
}

void DropWindowMessages(HWND window) {
    s_queued = size_t(std::remove_if(s_queue, QueueEnd(), [&](const MSG& message) { return message.hwnd == window; }) -
                      s_queue);
}

void ResetQueue() {
    s_queued = 0;
    s_quitPosted = false;
    s_quitCode = 0;
}

}  // namespace host

extern "C" {

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    if (hWnd && hWnd != host::kThreadMessagesOnly && !host::FindWindow(hWnd)) return FALSE;

    auto found = host::FindMatch(hWnd, wMsgFilterMin, wMsgFilterMax);
    if (found == host::QueueEnd()) {
        // Input is fetched only when nothing posted is waiting, so a busy
        // queue costs no event pumping.
        host::PumpEvents();
        found = host::FindMatch(hWnd, wMsgFilterMin, wMsgFilterMax);
    }
    if (found != host::QueueEnd()) {
        *lpMsg = *found;
        if (wRemoveMsg & PM_REMOVE) {
            std::copy(found + 1, host::QueueEnd(), found);
            --host::s_queued;
            host::KeyMessageTaken(*lpMsg);
        }
        return TRUE;
    }
    // The quit message comes last, whatever the filters.
    if (host::s_quitPosted) {
        *lpMsg = MSG();
        lpMsg->message = WM_QUIT;
        lpMsg->wParam = static_cast<WPARAM>(host::s_quitCode);
        lpMsg->time = timeGetTime();
        if (wRemoveMsg & PM_REMOVE) host::s_quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !host::FindWindow(hWnd)) return FALSE;
    return host::PostToQueue(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    host::Window* window = host::FindWindow(lpMsg->hwnd);
    if (!window) return 0;
    return window->procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
    host::s_quitPosted = true;
    host::s_quitCode = nExitCode;
}

}  // extern "C"

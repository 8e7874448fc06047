#include "message_queue.h"

#include "keyboard.h"
#include "video.h"
#include "windows_table.h"

#include <mmsystem.h>

#include <algorithm>
#include <deque>

namespace host {
namespace {

std::deque<MSG> s_queue;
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

std::deque<MSG>::iterator FindMatch(HWND window, UINT first, UINT last) {
    return std::find_if(s_queue.begin(), s_queue.end(), [&](const MSG& message) {
        return Matches(message, window, first, last);
    });
}

}  // namespace

void PostToQueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG posted = {};
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.time = timeGetTime();
    s_queue.push_back(posted);
}

void DropWindowMessages(HWND window) {
    s_queue.erase(std::remove_if(s_queue.begin(), s_queue.end(),
                                 [&](const MSG& message) { return message.hwnd == window; }),
                  s_queue.end());
}

void ResetQueue() {
    s_queue.clear();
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
    if (found == host::s_queue.end()) {
        // Input is fetched only when nothing posted is waiting, so a busy
        // queue costs no event pumping.
        host::PumpEvents();
        found = host::FindMatch(hWnd, wMsgFilterMin, wMsgFilterMax);
    }
    if (found != host::s_queue.end()) {
        *lpMsg = *found;
        if (wRemoveMsg & PM_REMOVE) {
            host::s_queue.erase(found);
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
    host::PostToQueue(hWnd, Msg, wParam, lParam);
    return TRUE;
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

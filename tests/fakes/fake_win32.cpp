// The recording Win32 and winmm functions.
#include "fake_state.h"

namespace fake {
namespace {

std::string Text(LPCSTR text) { return text ? Format("\"%s\"", text) : "null"; }

std::string HandleName(const void* handle) {
    if (!handle) return "null";
    auto window = state().windows.find(static_cast<HWND>(const_cast<void*>(handle)));
    if (window != state().windows.end()) {
        return Format("hwnd%d", static_cast<int>(reinterpret_cast<uintptr_t>(handle) - 0x1000));
    }
    return Format("0x%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

template <typename Handle>
Handle FakeHandle(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = state().windows.find(window);
    if (found == state().windows.end() || !found->second.alive) return 0;
    return found->second.procedure(window, message, wParam, lParam);
}

}  // namespace
}  // namespace fake

using fake::Format;
using fake::HandleName;
using fake::Record;
using fake::state;

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    Record(Format("GetModuleHandleA(%s)", fake::Text(lpModuleName).c_str()));
    return state().script.moduleHandle;
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    Record("OutputDebugStringA(...)");
    state().debugOutput.push_back(lpOutputString);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    Record("GetLocalTime()");
    *lpSystemTime = state().script.localTime;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    Record(Format("GetVersionExA(%u)", static_cast<unsigned>(info->dwOSVersionInfoSize)));
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    info->dwMajorVersion = state().script.osMajor;
    info->dwMinorVersion = state().script.osMinor;
    info->dwBuildNumber = state().script.osBuild;
    info->dwPlatformId = 2;
    return TRUE;
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
    Record("GlobalMemoryStatus()");
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    lpBuffer->dwTotalPhys = state().script.totalPhys;
    lpBuffer->dwAvailPhys = state().script.availPhys;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    Record(Format("RegisterClassA(%s)", fake::Text(windowClass->lpszClassName).c_str()));
    state().lastClass = *windowClass;
    state().lastClassName = windowClass->lpszClassName;
    state().lastClass.lpszClassName = state().lastClassName.c_str();
    const ATOM result = state().script.registerClassResult;
    if (result != 0) state().classes[windowClass->lpszClassName] = windowClass->lpfnWndProc;
    return result;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    Record(Format("UnregisterClassA(%s, %s)", fake::Text(lpClassName).c_str(),
                  HandleName(hInstance).c_str()));
    return state().classes.erase(lpClassName) ? TRUE : FALSE;
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    Record(Format("LoadIconA(%s, %u)", HandleName(hInstance).c_str(),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(lpIconName))));
    return fake::FakeHandle<HICON>(0x2001);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    Record(Format("LoadCursorA(%s, %u)", HandleName(hInstance).c_str(),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(lpCursorName))));
    return fake::FakeHandle<HCURSOR>(0x2002);
}

HGDIOBJ WINAPI GetStockObject(int i) {
    Record(Format("GetStockObject(%d)", i));
    return fake::FakeHandle<HGDIOBJ>(0x2003);
}

int WINAPI GetSystemMetrics(int nIndex) {
    Record(Format("GetSystemMetrics(%d)", nIndex));
    auto found = state().script.metrics.find(nIndex);
    return found == state().script.metrics.end() ? 0 : found->second;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    Record(Format("CreateWindowExA(0x%X, %s, %s, 0x%08X, %d, %d, %d, %d, %s, %s, %s, %s)",
                  static_cast<unsigned>(dwExStyle), fake::Text(lpClassName).c_str(),
                  fake::Text(lpWindowName).c_str(), static_cast<unsigned>(dwStyle), X, Y, nWidth,
                  nHeight, HandleName(hWndParent).c_str(), HandleName(hMenu).c_str(),
                  HandleName(hInstance).c_str(), lpParam ? "data" : "null"));
    auto windowClass = state().classes.find(lpClassName);
    if (state().script.createWindowFails || windowClass == state().classes.end()) return nullptr;
    HWND window = fake::FakeHandle<HWND>(0x1000 + ++state().windowCount);
    state().windows[window] = fake::Window{windowClass->second, true};
    state().lastWindow = window;
    fake::Send(window, WM_CREATE, 0, 0);
    return window;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    Record(Format("ShowWindow(%s, %d)", HandleName(hWnd).c_str(), nCmdShow));
    return FALSE;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    Record(Format("DestroyWindow(%s)", HandleName(hWnd).c_str()));
    auto found = state().windows.find(hWnd);
    if (found == state().windows.end() || !found->second.alive) return FALSE;
    fake::Send(hWnd, WM_DESTROY, 0, 0);
    found->second.alive = false;
    return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    Record(Format("PeekMessageA(%s, %u, %u, %u)", HandleName(hWnd).c_str(), wMsgFilterMin,
                  wMsgFilterMax, wRemoveMsg));
    fake::State& s = state();
    if (!s.messages.empty()) {
        *lpMsg = s.messages.front();
        if (wRemoveMsg & PM_REMOVE) s.messages.pop_front();
        return TRUE;
    }
    if (s.quitPosted) {
        *lpMsg = MSG();
        lpMsg->message = WM_QUIT;
        lpMsg->wParam = static_cast<WPARAM>(s.quitCode);
        if (wRemoveMsg & PM_REMOVE) s.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    Record(Format("DispatchMessageA(%s, 0x%04X)", HandleName(lpMsg->hwnd).c_str(),
                  lpMsg->message));
    return fake::Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Record(Format("DefWindowProcA(%s, 0x%04X, %llu, %lld)", HandleName(hWnd).c_str(), Msg,
                  static_cast<unsigned long long>(wParam), static_cast<long long>(lParam)));
    if (Msg == WM_CLOSE) DestroyWindow(hWnd);
    return state().script.defWindowProcResult;
}

void WINAPI PostQuitMessage(int nExitCode) {
    Record(Format("PostQuitMessage(%d)", nExitCode));
    state().quitPosted = true;
    state().quitCode = nExitCode;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
    Record(Format("GetKeyState(%d)", nVirtKey));
    auto found = state().script.keyStates.find(nVirtKey);
    return found == state().script.keyStates.end() ? SHORT{0} : found->second;
}

DWORD WINAPI timeGetTime(void) {
    Record("timeGetTime()");
    fake::State& s = state();
    if (!s.script.clock.empty()) {
        s.lastClock = s.script.clock.front();
        s.script.clock.pop_front();
    } else {
        s.lastClock += s.script.clockStep;
    }
    const DWORD reading = s.lastClock;
    if (s.script.onClockRead) s.script.onClockRead(++s.clockReads);
    return reading;
}

MMRESULT WINAPI timeBeginPeriod(UINT uPeriod) {
    Record(Format("timeBeginPeriod(%u)", uPeriod));
    ++state().timerPeriods;
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT uPeriod) {
    Record(Format("timeEndPeriod(%u)", uPeriod));
    if (state().timerPeriods == 0) return TIMERR_NOCANDO;
    --state().timerPeriods;
    return TIMERR_NOERROR;
}

}  // extern "C"

#include "host_fixture.h"

namespace {

std::vector<Received> s_received;

}  // namespace

void HostTest::Reset(host::RunControls controls) {
    controls.headless = true;
    host::ResetHost(controls);
    s_received.clear();
}

void HostTest::RegisterClasses() {
    WNDCLASSA first = {};
    first.lpfnWndProc = ProcedureA;
    first.lpszClassName = "First";
    ASSERT_NE(RegisterClassA(&first), 0);
    WNDCLASSA second = first;
    second.lpfnWndProc = ProcedureB;
    second.lpszClassName = "Second";
    ASSERT_NE(RegisterClassA(&second), 0);
}

HWND HostTest::Create(const char* className, DWORD style) {
    return CreateWindowExA(0, className, "test", style, 10, 20, 200, 150, nullptr, nullptr,
                           nullptr, nullptr);
}

std::vector<Received>& HostTest::Log() { return s_received; }

std::vector<UINT> HostTest::Messages(HWND window) {
    std::vector<UINT> messages;
    for (const Received& received : s_received) {
        if (received.window == window) messages.push_back(received.message);
    }
    return messages;
}

LRESULT CALLBACK HostTest::ProcedureA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    s_received.push_back({window, message, wParam, lParam, 'A'});
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK HostTest::ProcedureB(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    s_received.push_back({window, message, wParam, lParam, 'B'});
    return DefWindowProcA(window, message, wParam, lParam);
}

// A fresh, headless host for each test, and a window procedure that records
// what it receives before leaving it to DefWindowProcA.
#pragma once

#include <windows.h>

#include "testing.h"

#include <gtest/gtest.h>

#include <vector>

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    char procedure;  // 'A' or 'B'
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(host::RunControls()); }
    void TearDown() override { host::ResetHost(host::RunControls()); }

    // Starts again with these controls; headless always.
    void Reset(host::RunControls controls);

    // Registers "First" (procedure A) and "Second" (procedure B).
    void RegisterClasses();
    HWND Create(const char* className, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU);

    // The messages that reached the procedures, in order.
    static std::vector<Received>& Log();
    static std::vector<UINT> Messages(HWND window);
    static LRESULT CALLBACK ProcedureA(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ProcedureB(HWND, UINT, WPARAM, LPARAM);
};

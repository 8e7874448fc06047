// A recording implementation of the Win32, winmm and Direct3D 9 subset.
// Every call is recorded in order as text, "Name(arg, arg, ...)"; device
// methods carry no interface prefix, the other interfaces do. Objects and
// handles are named by kind and number: hwnd1, d3d1, device1, vb1, tex1.
// A test scripts results through Script() before the calls it affects.
#pragma once

#include <d3d9.h>
#include <mmsystem.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct Script {
    // kernel32
    HINSTANCE moduleHandle = reinterpret_cast<HINSTANCE>(uintptr_t{0x400000});
    SYSTEMTIME localTime = {2026, 12, 2, 22, 9, 5, 7, 0};
    DWORD osMajor = 5, osMinor = 1, osBuild = 2600;
    SIZE_T totalPhys = SIZE_T{2048} << 20;
    SIZE_T availPhys = (SIZE_T{1536} << 20) - 1;  // not a whole number of KiB

    // user32
    ATOM registerClassResult = 0xC001;  // 0 makes RegisterClassA fail
    bool createWindowFails = false;
    std::map<int, int> metrics = {{SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}, {SM_CYCAPTION, 19},
                                  {SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}};
    std::map<int, SHORT> keyStates;

    // winmm: readings are handed out in order; once they run out the clock
    // moves on by clockStep from the last reading.
    std::deque<DWORD> clock;
    DWORD clockStep = 1;
    // Called after every timeGetTime with the number of readings so far.
    std::function<void(int)> onClockRead;

    LRESULT defWindowProcResult = 0;

    // d3d9
    bool direct3DCreateFails = false;
    std::deque<HRESULT> createDeviceResults;  // one per attempt; S_OK once used up
    HRESULT endSceneResult = D3D_OK;
    int vertexBufferFailsAt = 0;  // the n-th CreateVertexBuffer fails (1-based); 0 never
    bool vertexBufferLockFails = false;
    bool textureCreateFails = false;
    D3DFORMAT textureFormat = D3DFMT_A8R8G8B8;
    HRESULT levelDescResult = D3D_OK;
    bool textureLockFails = false;

    // Called after every Present with the number of frames presented so far.
    std::function<void(int)> onPresent;
};

// What a DrawPrimitive saw: the bound stream's bytes and the stage-0 texture.
struct Draw {
    std::vector<uint8_t> vertexData;
    std::string texture;
    UINT primitiveCount;
};

struct Window {
    WNDPROC procedure;
    bool alive;
};

// Forgets every call, window, class and object, and restores the defaults.
void Reset();
// Forgets the calls and debug output recorded so far; keeps everything else.
void ClearCalls();
Script& script();

const std::vector<std::string>& Calls();
// The calls whose name (the text before the parenthesis) is among names.
std::vector<std::string> Only(std::initializer_list<const char*> names);
// The calls whose name is not among names.
std::vector<std::string> Except(std::initializer_list<const char*> names);

// Every string handed to OutputDebugStringA, in order.
const std::vector<std::string>& DebugOutput();
std::string DebugText();

// Win32 state.
const WNDCLASSA& RegisteredClass();  // the last class passed to RegisterClassA
bool ClassRegistered(const std::string& name);
const Window* FindWindow(HWND window);
HWND LastWindow();
void PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
int TimerPeriodsOpen();

// Direct3D state.
const std::vector<D3DPRESENT_PARAMETERS>& DevicePresentParams();  // one per CreateDevice
const std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX>& Transforms();
const std::vector<Draw>& Draws();
int PresentCount();
// Objects whose reference count has not fallen to 0.
int LiveObjects();
// The texels of a texture made by the fake device, row by row.
const std::vector<uint32_t>& TexelsOf(IDirect3DTexture9* texture);
ULONG RefCountOf(IUnknown* object);

// Internal: called by the fakes.
void Record(std::string call);
std::string Name(const void* object);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fake

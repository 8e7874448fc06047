// Start-up, the frame loop, the window procedure and shut-down.
#include "fixed_states.h"
#include "oxu_impl.h"

const char* const kWindowClassName = "OXU__WCLASS";

namespace {

const DWORD kWindowStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const UINT kTimerResolutionMs = 1;
const float kLongestFrameStep = 0.2f;
const float kStepAfterStall = 0.01f;

}  // namespace

bool OXU_Impl::Init() {
    Log("OXU Started..\n");
    Log("OXU version: %X.%X", 1u, 0u);

    SYSTEMTIME time;
    GetLocalTime(&time);
    Log("Date: %02d.%02d.%d, %02d:%02d:%02d\n", time.wDay, time.wMonth, time.wYear, time.wHour,
        time.wMinute, time.wSecond);
    Log("Application: %s", title.c_str());

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    Log("OS: Windows %ld.%ld.%ld", static_cast<long>(version.dwMajorVersion),
        static_cast<long>(version.dwMinorVersion), static_cast<long>(version.dwBuildNumber));

    MEMORYSTATUS memory = {};
    GlobalMemoryStatus(&memory);
    Log("Memory: %ldK total, %ldK free\n", static_cast<long>(memory.dwTotalPhys >> 10),
        static_cast<long>(memory.dwAvailPhys >> 10));

    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    if (RegisterClassA(&windowClass) == 0) return false;

    const int32_t frameX = GetSystemMetrics(SM_CXDLGFRAME);
    const int32_t frameY = GetSystemMetrics(SM_CYDLGFRAME);
    const int32_t caption = GetSystemMetrics(SM_CYCAPTION);
    const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int32_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int32_t outerWidth = width + 2 * frameX;
    const int32_t outerHeight = height + caption + 2 * frameY;
    const int32_t left = (screenWidth - outerWidth) / 2;
    const int32_t top = (screenHeight - outerHeight) / 2;

    window = CreateWindowExA(0, kWindowClassName, title.c_str(), kWindowStyle, left, top,
                             outerWidth, outerHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return false;

    ShowWindow(window, SW_SHOW);
    timeBeginPeriod(kTimerResolutionMs);

    if (!CreateDeviceAndState()) {
        Shutdown();
        return false;
    }

    Log("Init done.\n");
    frameTime = 0.0f;
    lastFrameTime = timeGetTime();
    return true;
}

bool OXU_Impl::CreateDeviceAndState() {
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D) {
        Log("Can't init direct 3d!\n");
        return false;
    }

    presentParams = D3DPRESENT_PARAMETERS();
    presentParams.BackBufferWidth = 0;
    presentParams.BackBufferHeight = 0;
    presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    presentParams.BackBufferCount = 0;
    presentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParams.MultiSampleQuality = 0;
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.hDeviceWindow = window;
    presentParams.Windowed = TRUE;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.AutoDepthStencilFormat = D3DFMT_D16;
    presentParams.Flags = 0;
    presentParams.FullScreen_RefreshRateInHz = 0;
    presentParams.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    // The reference device stands in when there is no hardware device.
    if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams,
                                      &device)) &&
        FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams,
                                      &device))) {
        device = nullptr;
        Log("Can't create D3D device!\n");
        return false;
    }

    SetEngineFixedStates(device);
    return true;
}

bool OXU_Impl::Run() {
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            DispatchMessageA(&message);
            continue;
        }

        // Differences are modulo 2^32, so the clock may wrap. Never two
        // steps within one millisecond.
        uint32_t elapsed = timeGetTime() - lastFrameTime;
        while (elapsed == 0) elapsed = timeGetTime() - lastFrameTime;

        frameTime = static_cast<float>(elapsed / 1000.0);
        if (frameTime > kLongestFrameStep) frameTime = kStepAfterStall;
        // A fresh reading, not the one measured above: the time spent here
        // between the two counts towards no frame.
        lastFrameTime = timeGetTime();

        const UpdateCallback update = updateCallback;
        if (update && update()) break;
        const RenderCallback render = renderCallback;
        if (render) render();
    }
    return true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void OXU_Impl::Shutdown() {
    Log("\nFinishing..");
    timeEndPeriod(kTimerResolutionMs);
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
    if (instance) UnregisterClassA(kWindowClassName, instance);
    Log("The End.");
}

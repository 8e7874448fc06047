#include "video.h"

#include "display_loss.h"
#include "host_log.h"
#include "keyboard.h"
#include "message_queue.h"
#include "run_controls.h"
#include "windows_table.h"

#include <SDL.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace host {
namespace {

enum class VideoState { untried, running, failed };
VideoState s_video = VideoState::untried;

const char* EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// SDL's own messages would mix with the program's lines on standard error.
void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

// Libraries under SDL print to standard error while the video starts; the
// reason for a failure is reported from SDL_GetError instead.
class QuietStandardError {
public:
    QuietStandardError() : saved_(dup(2)) {
        const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && sink >= 0) dup2(sink, 2);
        if (sink >= 0) close(sink);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

std::string DisplayName() {
    const char* x11 = EnvironmentText("DISPLAY");
    const char* wayland = EnvironmentText("WAYLAND_DISPLAY");
    std::string name;
    if (x11) name += std::string("DISPLAY=\"") + x11 + "\"";
    if (wayland) name += std::string(name.empty() ? "" : ", ") + "WAYLAND_DISPLAY=\"" + wayland + "\"";
    return name;
}

struct SdlKey {
    int virtualKey;
    uint8_t scanCode;
    bool extended;
};

// A key of the key table; false, and the key is ignored, when the table
// does not know it.
bool FromTable(int virtualKey, SdlKey* key) {
    const KeyInfo* info = FindKeyByVirtualKey(virtualKey);
    if (!info) return false;
    *key = {info->virtualKey, info->scanCode, info->extended};
    return true;
}

bool MapKey(const SDL_Keysym& keysym, SdlKey* key) {
    // Letters and digits follow the layout, as virtual keys do; the rest
    // follow the key's position.
    const SDL_Keycode sym = keysym.sym;
    if (sym >= SDLK_a && sym <= SDLK_z) return FromTable('A' + (sym - SDLK_a), key);
    if (sym >= SDLK_0 && sym <= SDLK_9) return FromTable('0' + (sym - SDLK_0), key);
    const SDL_Scancode code = keysym.scancode;
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return FromTable(VK_F1 + (code - SDL_SCANCODE_F1), key);
    switch (code) {
        case SDL_SCANCODE_LEFT: *key = {VK_LEFT, 0x4B, true}; return true;
        case SDL_SCANCODE_UP: *key = {VK_UP, 0x48, true}; return true;
        case SDL_SCANCODE_RIGHT: *key = {VK_RIGHT, 0x4D, true}; return true;
        case SDL_SCANCODE_DOWN: *key = {VK_DOWN, 0x50, true}; return true;
        case SDL_SCANCODE_ESCAPE: *key = {VK_ESCAPE, 0x01, false}; return true;
        case SDL_SCANCODE_SPACE: *key = {VK_SPACE, 0x39, false}; return true;
        case SDL_SCANCODE_RETURN: *key = {VK_RETURN, 0x1C, false}; return true;
        case SDL_SCANCODE_KP_ENTER: *key = {VK_RETURN, 0x1C, true}; return true;
        case SDL_SCANCODE_BACKSPACE: *key = {VK_BACK, 0x0E, false}; return true;
        case SDL_SCANCODE_TAB: *key = {VK_TAB, 0x0F, false}; return true;
        case SDL_SCANCODE_LSHIFT: *key = {VK_SHIFT, 0x2A, false}; return true;
        case SDL_SCANCODE_RSHIFT: *key = {VK_SHIFT, 0x36, false}; return true;
        case SDL_SCANCODE_LCTRL: *key = {VK_CONTROL, 0x1D, false}; return true;
        case SDL_SCANCODE_RCTRL: *key = {VK_CONTROL, 0x1D, true}; return true;
        case SDL_SCANCODE_LALT: *key = {VK_MENU, 0x38, false}; return true;
        case SDL_SCANCODE_RALT: *key = {VK_MENU, 0x38, true}; return true;
        default: return false;
    }
}

HWND TargetWindow(uint32_t sdlId) {
    Window* window = FindWindowBySdlId(sdlId);
    if (!window) window = AnyWindow();
    return window ? window->handle : nullptr;
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                if (Window* window = FindWindowBySdlId(event.window.windowID)) {
                    PostToQueue(window->handle, WM_CLOSE, 0, 0);
                }
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            SdlKey key;
            const HWND window = TargetWindow(event.key.windowID);
            if (!window || !MapKey(event.key.keysym, &key)) break;
            InputKey(window, key.virtualKey, key.scanCode, key.extended,
                     event.type == SDL_KEYDOWN);
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool StartVideo() {
    if (s_video != VideoState::untried) return s_video == VideoState::running;
    const RunControls& controls = Controls();

    SDL_LogSetOutputFunction(DropSdlLog, nullptr);
    // Ctrl+C ends the program at once, as it would on a console program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface stays the display's own framebuffer: frames reach
    // the screen with one copy, and no OpenGL is loaded behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    bool headless = controls.headless;
    if (!headless && !EnvironmentText("DISPLAY") && !EnvironmentText("WAYLAND_DISPLAY")) {
        HostLine("no DISPLAY or WAYLAND_DISPLAY, running headless as with HOST_HEADLESS=1");
        headless = true;
    }
    if (headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    } else if (!EnvironmentText("SDL_VIDEODRIVER")) {
        // Only the drivers of the display that is named: without this a
        // display that does not answer falls through to an off-screen one
        // and the program runs unseen.
        std::string drivers;
        if (EnvironmentText("WAYLAND_DISPLAY")) drivers = "wayland";
        if (EnvironmentText("DISPLAY")) drivers += drivers.empty() ? "x11" : ",x11";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }

    if (!headless) WatchDisplays();
    int result = -1;
    {
        QuietStandardError quiet;
        CallWatchingTheDisplay([](void* out) { *static_cast<int*>(out) = SDL_InitSubSystem(SDL_INIT_VIDEO); },
                               &result);
    }
    if (DisplayLost()) {
        SayDisplayLost("no window is opened");
        s_video = VideoState::failed;
        return false;
    }
    if (result != 0) {
        HostLine(headless ? std::string("cannot start SDL's headless video driver: ") + SDL_GetError()
                          : "cannot open the display " + DisplayName() + ": " + SDL_GetError());
        s_video = VideoState::failed;
        return false;
    }
    SDL_StopTextInput();
    s_video = VideoState::running;
    return true;
}

void SayDisplayLost(const char* consequence) {
    static bool s_said = false;
    if (s_said) return;
    s_said = true;
    HostLine("lost the display " + DisplayName() + "; " + consequence);
}

void PumpEvents() {
    if (s_video != VideoState::running) return;
    if (DisplayLost()) {
        // Once: the windows are closed as a user would close them.
        static bool s_closed = false;
        if (s_closed) return;
        s_closed = true;
        SayDisplayLost("closing the window");
        if (Window* window = AnyWindow()) PostToQueue(window->handle, WM_CLOSE, 0, 0);
        return;
    }
    SDL_PumpEvents();
    SDL_Event events[16];
    int count;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; ++i) HandleEvent(events[i]);
    }
}

}  // namespace host

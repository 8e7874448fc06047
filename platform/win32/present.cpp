// Presentation: a finished frame into the window's SDL surface.
#include "present.h"

#include "display_loss.h"
#include "frame_script.h"
#include "run_controls.h"
#include "stats.h"
#include "windows_table.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace host {
namespace {

// Rows by memcpy: one copy when both sides are packed.
void CopyByMemcpy(void* target, size_t targetPitch, const void* source, size_t sourcePitch,
                  size_t rowBytes, int rows) {
    uint8_t* to = static_cast<uint8_t*>(target);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (targetPitch == rowBytes && sourcePitch == rowBytes) {
        std::memcpy(to, from, rowBytes * static_cast<size_t>(rows));
        return;
    }
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to + targetPitch * static_cast<size_t>(y), from + sourcePitch * static_cast<size_t>(y),
                    rowBytes);
    }
}

// One copy into the window surface when the sizes and layout agree, a
// scaling blit (as a windowed Present stretches) when they do not.
void Show(Window* window, const uint32_t* pixels, int32_t width, int32_t height, size_t pitch,
          RowCopy copy) {
    if (DisplayLost()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdlWindow);
    if (!surface) return;
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->w == width &&
        surface->h == height) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        if (copy) {
            copy(surface->pixels, static_cast<size_t>(surface->pitch), pixels, pitch,
                 static_cast<size_t>(width) * 4, height);
        } else {
            CopyByMemcpy(surface->pixels, static_cast<size_t>(surface->pitch), pixels, pitch,
                         static_cast<size_t>(width) * 4, height);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(pixels), width, height, 32, static_cast<int>(pitch),
            SDL_PIXELFORMAT_RGB888);
        if (!frame) return;
        SDL_BlitScaled(frame, nullptr, surface, nullptr);
        SDL_FreeSurface(frame);
    }
    SDL_UpdateWindowSurface(window->sdlWindow);
}

// The period paced frames keep in this window, in nanoseconds; 0: none.
uint64_t RefreshPeriod(const Window& window) {
    const int32_t rate = Controls().refresh;
    if (rate != kRefreshOfDisplay) return rate > 0 ? 1000000000u / uint32_t(rate) : 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0) return 0;
    SDL_DisplayMode mode = {};
    const int display = SDL_GetWindowDisplayIndex(window.sdlWindow);
    const int hz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    return 1000000000u / uint32_t(hz > 0 ? hz : 60);
}

// Sleeps until the window's next refresh, if it has not come yet, and sets
// the one after it: frames come at most one a period, and a late frame is
// shown at once, starting the count anew.
void WaitForRefresh(Window& window) {
    const uint64_t period = RefreshPeriod(window);
    if (period == 0) return;
    uint64_t now = MonotonicNanoseconds();
    if (now < window.nextRefresh) {
        timespec until;
        until.tv_sec = time_t(window.nextRefresh / 1000000000u);
        until.tv_nsec = long(window.nextRefresh % 1000000000u);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        now = window.nextRefresh;
    }
    window.nextRefresh = now + period;
}

}  // namespace

bool GetClientSize(HWND window, int* width, int* height) {
    Window* found = FindWindow(window);
    if (!found || found->destroying) return false;
    if (width) *width = found->clientWidth;
    if (height) *height = found->clientHeight;
    return true;
}

bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, size_t pitch,
                  RowCopy copy, Pacing pacing) {
    Window* found = FindWindow(window);
    if (!found || found->destroying) return false;
    if (!pixels || width <= 0 || height <= 0 || pitch < static_cast<size_t>(width) * 4 ||
        pitch % 4 != 0) {
        return false;
    }
    if (pacing == Pacing::Refresh) WaitForRefresh(*found);
    const uint64_t begin = MonotonicNanoseconds();
    Show(found, pixels, width, height, pitch, copy);
    FramePresented(window, pixels, width, height, pitch);
    NoteFramePresented(begin, MonotonicNanoseconds());
    return true;
}

}  // namespace host

// GetSystemMetrics: the screen from the display, fixed frame sizes.
#include "geometry.h"
#include "video.h"

#include <windows.h>

#include <SDL.h>

extern "C" int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXDLGFRAME: return host::kDialogFrameWidth;
        case SM_CYDLGFRAME: return host::kDialogFrameHeight;
        case SM_CYCAPTION: return host::kCaptionHeight;
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            SDL_DisplayMode mode;
            if (!host::StartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
            return nIndex == SM_CXSCREEN ? mode.w : mode.h;
        }
        default: return 0;
    }
}

// The demo's engine pointer and update callback.
#pragma once

#include "oxu.h"

extern OXU* g_engine;

// Never ends the frame loop: the demo runs until its window is closed.
bool OnUpdate();

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, PWSTR commandLine,
                    int showCommand);

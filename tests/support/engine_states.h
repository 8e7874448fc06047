// The fixed states the engine sets on its device once it has made it, for
// the tests and benchmarks that draw as the engine does. InitTest holds them
// to what the engine itself sets.
#pragma once

#include <d3d9.h>

void SetEngineFixedStates(IDirect3DDevice9* device);

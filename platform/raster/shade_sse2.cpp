// The shaders for every x86-64: SSE2, four pixels at a time.
#define RASTER_SELECT SelectShaderSse2
#include "shade_loops.h"

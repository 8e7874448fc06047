// The shaders in plain C++: the reference the SIMD ones must match to the bit.
#define RASTER_PORTABLE 1
#define RASTER_SELECT SelectShaderPortable
#include "shade_loops.h"

// The shaders built with -mavx2: eight pixels at a time where written so,
// and the SSE2 code in VEX form elsewhere. Chosen only when the CPU has AVX2.
#define RASTER_SELECT SelectShaderAvx2
#include "shade_loops.h"

// The renderer's own worker threads. Draws are split into bands of rows
// that the workers and the calling thread take in turn; the caller waits
// for every band, so the program still sees one thread drawing.
#pragma once

namespace raster {

using BandTask = void (*)(void* data, int band);

// Runs task(data, 0) .. task(data, bands - 1) on the pool and the calling
// thread and returns when all have finished. Starts the pool at its default
// size on first use.
void RunBands(int bands, BandTask task, void* data);

}  // namespace raster

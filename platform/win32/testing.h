// For tests of the host platform: everything back to a fresh start.
#pragma once

#include "run_controls.h"

namespace host {

// Destroys every window without messages, forgets the classes, the queue,
// the key states, the frame count, the statistics and the timer requests,
// and puts these run controls in force.
void ResetHost(const RunControls& controls);

}  // namespace host

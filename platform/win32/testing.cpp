#include "testing.h"

#include "classes.h"
#include "clock.h"
#include "frame_script.h"
#include "keyboard.h"
#include "message_queue.h"
#include "stats.h"
#include "windows_table.h"

namespace host {

void ResetHost(const RunControls& controls) {
    UseRunControls(controls);
    DestroyAllWindows();
    ResetClasses();
    ResetQueue();
    ResetKeyboard();
    ResetFrames();
    ResetStats();
    ResetTimerRequests();
    SetClockBias(0);
}

}  // namespace host

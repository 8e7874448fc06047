// The engine when memory runs out: a log line too long for the fixed
// buffer, with no memory for a larger one, is written as far as the fixed
// buffer holds rather than throwing.
#include "engine_fixture.h"
#include "failing_allocations.h"

namespace {

class EngineOutOfMemory : public EngineTest {};

TEST_F(EngineOutOfMemory, ALongLogLineIsWrittenAsFarAsTheFixedBufferHolds) {
    OXU* engine = GetEngine();
    const std::string longText(1000, 'x');
    failing::FailAllocations(0);  // the line's own buffer
    try {
        engine->Log("[%s]", longText.c_str());
    } catch (...) {
        failing::StopFailing();
        FAIL() << "Log threw";
    }
    EXPECT_TRUE(failing::StopFailing());
    EXPECT_EQ(fake::DebugOutput(), (Calls{"[" + std::string(254, 'x')}));
    engine->Log("[%s]", longText.c_str());  // with memory again, whole
    EXPECT_EQ(fake::DebugOutput().back(), "[" + longText + "]");
}

}  // namespace

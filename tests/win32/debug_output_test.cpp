// The debugger output on standard error, and the host's own lines beside it.
#include "host_log.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(DebugOutputTest, BytesGoOutUnchangedAndHostLinesStandApart) {
    testing::internal::CaptureStderr();
    OutputDebugStringA("Application: No title");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("");
    OutputDebugStringA("OS: Windows 6.1.2");
    host::HostLine("a line of its own");
    OutputDebugStringA("Init done.\n");
    host::HostLine("after a line end");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Application: No titleOS: Windows 6.1.2\n"
              "host: a line of its own\n"
              "Init done.\n"
              "host: after a line end\n");
}

}  // namespace

// The kernel32 subset: module handle, debugger output, local time, system
// version and memory.
#include "classes.h"
#include "host_log.h"
#include "run_controls.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// MemAvailable counts what can be had without swapping, page cache included,
// which is what Windows reports as available.
// Read into a buffer of its own: nothing is allocated.
bool ReadAvailableMemory(unsigned long long* bytes) {
    const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];  // MemAvailable is the third line
    ssize_t length;
    do {
        length = read(fd, text, sizeof text - 1);
    } while (length < 0 && errno == EINTR);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    const char* line = std::strstr(text, "MemAvailable:");
    unsigned long long kib;
    if (!line || std::sscanf(line, "MemAvailable: %llu kB", &kib) != 1) return false;
    *bytes = kib * 1024;
    return true;
}

DWORD ReleaseNumber(const char** text) {
    DWORD value = 0;
    while (**text >= '0' && **text <= '9') value = value * 10 + static_cast<DWORD>(*(*text)++ - '0');
    if (**text == '.') ++*text;
    return value;
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    host::Controls();
    // Only the program itself is loaded as a module.
    return lpModuleName ? nullptr : host::ProgramModule();
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString) host::WriteDebugOutput(lpOutputString, std::strlen(lpOutputString));
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
    lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec < 60 ? local.tm_sec : 59);
    lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

// The host kernel's release, "6.1.23-name", as major 6, minor 1, build 23.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        return FALSE;
    }
    utsname names;
    if (uname(&names) != 0) return FALSE;
    const char* release = names.release;
    lpVersionInformation->dwMajorVersion = ReleaseNumber(&release);
    lpVersionInformation->dwMinorVersion = ReleaseNumber(&release);
    lpVersionInformation->dwBuildNumber = ReleaseNumber(&release);
    lpVersionInformation->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    lpVersionInformation->szCSDVersion[0] = '\0';
    return TRUE;
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
    if (!lpBuffer) return;
    struct sysinfo info;
    if (sysinfo(&info) != 0) std::memset(&info, 0, sizeof info);
    const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    const unsigned long long total = info.totalram * unit;
    unsigned long long available = info.freeram * unit;
    ReadAvailableMemory(&available);
    if (available > total) available = total;
    const unsigned long long swapTotal = info.totalswap * unit;
    const unsigned long long swapFree = info.freeswap * unit;

    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    lpBuffer->dwMemoryLoad = total ? static_cast<DWORD>((total - available) * 100 / total) : 0;
    lpBuffer->dwTotalPhys = static_cast<SIZE_T>(total);
    lpBuffer->dwAvailPhys = static_cast<SIZE_T>(available);
    // The commit limit is memory plus swap; the address space is not limited
    // by anything smaller here.
    lpBuffer->dwTotalPageFile = static_cast<SIZE_T>(total + swapTotal);
    lpBuffer->dwAvailPageFile = static_cast<SIZE_T>(available + swapFree);
    lpBuffer->dwTotalVirtual = static_cast<SIZE_T>(total + swapTotal);
    lpBuffer->dwAvailVirtual = static_cast<SIZE_T>(available + swapFree);
}

}  // extern "C"

// Loaded with LD_PRELOAD into a program built on OXU: fails the allocations
// that OXU's own code makes (operator new and the malloc family), by their
// order in the run, to see what the program does when each one fails.
//
//   OXU_FAIL_ALLOCATION=N    fail OXU's allocation N (0 is the first)
//   OXU_FAIL_FROM=1          and every one of OXU's after it
//   OXU_ALLOCATION_REPORT=F  write to F, at exit or on a fatal signal:
//                            "allocations M", "failed K", "site <offsets>"
//                            (the first failed one's frames in the
//                            executable, as offsets into it, its caller
//                            first) and, on a signal, "signal S" and the
//                            frames, one a line
//
// An allocation is OXU's when the first frame above it that lies outside
// this library, the C library, the C++ library and the unwinder lies in the
// executable (OXU's code is linked into it; SDL, Xlib and libpng are shared
// libraries of their own). Nothing fails without OXU_FAIL_ALLOCATION.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

struct Range {
    uintptr_t start = UINTPTR_MAX, end = 0;
    bool Holds(uintptr_t at) const { return at >= start && at < end; }
};

// The executable, and the objects whose frames are passed over.
Range s_program;
Range s_passed[8];
int s_passedCount = 0;
bool s_ready = false;

int64_t s_failAt = -1;
bool s_failFrom = false;
std::atomic<int64_t> s_seen{0};
std::atomic<int64_t> s_failed{0};
char s_report[512];
__attribute__((tls_model("initial-exec"))) thread_local bool t_inside = false;  // an allocation made while one is looked at

int NoteObject(dl_phdr_info* info, size_t, void* self) {
    Range range;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (start < range.start) range.start = start;
        if (start + header.p_memsz > range.end) range.end = start + header.p_memsz;
    }
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    const bool first = s_program.end == 0;
    if (first && name[0] == '\0') {
        s_program = range;
        return 0;
    }
    const bool passed = range.Holds(reinterpret_cast<uintptr_t>(self)) || std::strstr(name, "libc.so") ||
                        std::strstr(name, "libstdc++") || std::strstr(name, "libgcc_s");
    if (passed && s_passedCount < 8) s_passed[s_passedCount++] = range;
    return 0;
}

constexpr int kSiteFrames = 12;
uintptr_t s_site[kSiteFrames];  // of the first failed allocation
std::atomic<bool> s_siteTaken{false};

// Whether the allocation is OXU's; its frames in the program then go to
// `site` (0 after the last).
bool OxuCaller(uintptr_t site[kSiteFrames]) {
    void* frames[32];
    const int count = backtrace(frames, 32);
    int i = 0;
    for (; i < count; ++i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(frames[i]);
        bool passed = false;
        for (int p = 0; p < s_passedCount && !passed; ++p) passed = s_passed[p].Holds(at);
        if (!passed) break;
    }
    if (i == count || !s_program.Holds(reinterpret_cast<uintptr_t>(frames[i]))) return false;
    int kept = 0;
    for (; i < count && kept < kSiteFrames - 1; ++i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(frames[i]);
        if (s_program.Holds(at)) site[kept++] = at - s_program.start;
    }
    site[kept] = 0;
    return true;
}

void WriteReport(int number) {
    if (!s_report[0]) return;
    const int fd = open(s_report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[160];
    int length = std::snprintf(line, sizeof line, "allocations %lld\nfailed %lld\nsite",
                               static_cast<long long>(s_seen.load()), static_cast<long long>(s_failed.load()));
    if (write(fd, line, size_t(length)) < 0) {
    }
    for (int i = 0; i < kSiteFrames && s_siteTaken && s_site[i] != 0; ++i) {
        length = std::snprintf(line, sizeof line, " %#llx", static_cast<unsigned long long>(s_site[i]));
        if (write(fd, line, size_t(length)) < 0) {
        }
    }
    if (write(fd, "\n", 1) < 0) {
    }
    if (number != 0) {
        length = std::snprintf(line, sizeof line, "signal %d\n", number);
        if (write(fd, line, size_t(length)) < 0) {
        }
        void* frames[48];
        backtrace_symbols_fd(frames, backtrace(frames, 48), fd);
    }
    close(fd);
}

void OnFatalSignal(int number) {
    WriteReport(number);
    std::signal(number, SIG_DFL);
    raise(number);
}

void AtExit() { WriteReport(0); }

__attribute__((constructor)) void Start() {
    t_inside = true;
    void* frames[4];
    backtrace(frames, 4);  // loads the unwinder now, not inside an allocation
    dl_iterate_phdr(NoteObject, reinterpret_cast<void*>(&OxuCaller));
    if (const char* at = std::getenv("OXU_FAIL_ALLOCATION")) s_failAt = std::atoll(at);
    if (const char* from = std::getenv("OXU_FAIL_FROM")) s_failFrom = from[0] == '1';
    if (const char* report = std::getenv("OXU_ALLOCATION_REPORT"))
        std::snprintf(s_report, sizeof s_report, "%s", report);
    for (int number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(number, OnFatalSignal);
    std::atexit(AtExit);
    s_ready = true;
    t_inside = false;
}

// Whether this allocation is one to fail.
bool Fails() {
    if (!s_ready || t_inside) return false;
    t_inside = true;
    uintptr_t site[kSiteFrames];
    const bool oxu = OxuCaller(site);
    t_inside = false;
    if (!oxu) return false;
    const int64_t index = s_seen.fetch_add(1);
    if (s_failAt < 0 || index < s_failAt || (index > s_failAt && !s_failFrom)) return false;
    if (!s_siteTaken.exchange(true)) std::memcpy(s_site, site, sizeof site);
    s_failed.fetch_add(1);
    return true;
}

void* Aligned(size_t alignment, size_t size) {
    return Fails() ? nullptr : __libc_memalign(alignment, size == 0 ? 1 : size);
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return Fails() ? nullptr : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return Fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, size_t size) {
    if (block != nullptr && size == 0) return __libc_realloc(block, size);
    return Fails() ? nullptr : __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
void* aligned_alloc(size_t alignment, size_t size) { return Aligned(alignment, size); }
void* memalign(size_t alignment, size_t size) { return Aligned(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = Aligned(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"

void* operator new(size_t size) {
    if (void* block = Fails() ? nullptr : __libc_malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Fails() ? nullptr : __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t alignment) {
    if (void* block = Aligned(static_cast<size_t>(alignment), size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Aligned(static_cast<size_t>(alignment), size);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Aligned(static_cast<size_t>(alignment), size);
}
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { __libc_free(block); }

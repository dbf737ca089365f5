// Preloaded into a program, it keeps the number of heap bytes in use in the file that HEAP_PROBE_FILE names.
// Resident memory cannot show a slow leak: it includes what the allocator and a sanitizer keep for later.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>

// Null without a sanitizer.
extern "C" [[gnu::weak, gnu::visibility("default")]] std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

std::uint64_t BytesInUse() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return __sanitizer_get_current_allocated_bytes();
    }
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

void Report(int file) {
    for (std::uint64_t bytes = BytesInUse(); pwrite(file, &bytes, sizeof(bytes), 0) > 0;
         bytes = BytesInUse()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

[[gnu::constructor]] void StartReporting() {
    const char* path = std::getenv("HEAP_PROBE_FILE");
    if (path == nullptr) {
        return;
    }
    // The thread inherits the mask, and must not take a signal that the program waits for.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread(Report, open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600)).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

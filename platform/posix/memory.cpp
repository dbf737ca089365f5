#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace vantrel::platform {

std::shared_ptr<std::byte> ReserveMemory(std::size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    return {static_cast<std::byte*>(memory), [size](std::byte* start) { munmap(start, size); }};
}

// A heap keeps the most that it ever held. The disk threads take turns, so with a heap each the process
// would go on growing for hours under a steady load.
void ShareHeapsBetweenThreads() {
    constexpr int kHeaps = 4;
    mallopt(M_ARENA_MAX, kHeaps);
}

void ForgetPages(std::byte* start, std::size_t size) {
    madvise(start, size, MADV_DONTNEED);
}

// A heap gives back only what lies at its top, so the many small buffers of thousands of connections
// that have gone would stay resident among a few that are still in use.
void GiveBackFreePages() {
    malloc_trim(0);
}

}  // namespace vantrel::platform

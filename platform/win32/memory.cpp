#include "platform/memory.h"

#include <windows.h>

namespace vantrel::platform {

std::shared_ptr<std::byte> ReserveMemory(std::size_t size) {
    void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) {
        return nullptr;
    }
    return {static_cast<std::byte*>(memory), [](std::byte* start) { VirtualFree(start, 0, MEM_RELEASE); }};
}

// They all share the process's heap as it is.
void ShareHeapsBetweenThreads() {}

void ForgetPages(std::byte* start, std::size_t size) {
    VirtualAlloc(start, size, MEM_RESET, PAGE_READWRITE);
}

// The process heap decommits large free ranges by itself.
void GiveBackFreePages() {}

}  // namespace vantrel::platform

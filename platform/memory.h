// Memory straight from the system.
#pragma once

#include <cstddef>
#include <memory>

namespace vantrel::platform {

// Zeroed memory that takes up no room until it is touched. Null when it cannot be had.
std::shared_ptr<std::byte> ReserveMemory(std::size_t size);

// Where the allocator gives each thread a heap of its own, makes them share a few. To be called before
// threads are started.
void ShareHeapsBetweenThreads();

// Gives the system the pages of memory from ReserveMemory whose contents are of no more use. They
// stay the caller's, and read as zeros or as their old bytes when touched again.
void ForgetPages(std::byte* start, std::size_t size);

// Gives the system the free pages that the allocator keeps after a busy moment, where it keeps them.
void GiveBackFreePages();

}  // namespace vantrel::platform

// Memory straight from the system.
#pragma once

#include <cstddef>
#include <memory>

namespace vantrel::platform {

// Zeroed memory that takes up no room until it is touched. Null when it cannot be had.
std::shared_ptr<std::byte> ReserveMemory(std::size_t size);

}  // namespace vantrel::platform

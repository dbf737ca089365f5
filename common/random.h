// Random numbers for ports, seeds and identifiers; not for secrets. Any thread may call these.
#pragma once

#include <cstdint>

namespace vantrel {

// Two 15-bit draws: bits 15 and 31 are always clear, as peers are used to seeing in a seed.
std::uint32_t Random32();

// Evenly from `low` to `high`, both included.
std::uint32_t RandomBetween(std::uint32_t low, std::uint32_t high);

}  // namespace vantrel

#include "common/random.h"

#include <mutex>
#include <random>

namespace vantrel {

std::uint32_t Random32() {
    return RandomBetween(0, UINT32_MAX) & 0x7FFF7FFF;
}

std::uint32_t RandomBetween(std::uint32_t low, std::uint32_t high) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device()()};
    const std::lock_guard lock(mutex);
    return std::uniform_int_distribution(low, high)(generator);
}

}  // namespace vantrel

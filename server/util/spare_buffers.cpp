#include "server/util/spare_buffers.h"

#include <bit>
#include <map>
#include <mutex>

namespace vantrel {
namespace {

// Capacities are the powers of two between these.
constexpr std::size_t kSmallest = 16 << 10;
constexpr std::size_t kLargest = 1 << 20;

bool IsWorthKeeping(std::size_t capacity) {
    return capacity >= kSmallest && capacity <= kLargest && std::has_single_bit(capacity);
}

class Spares {
public:
    // The one that came last, since it is likeliest to be in a processor's cache.
    Bytes Take(std::size_t capacity) {
        const std::lock_guard lock(mutex_);
        std::vector<Bytes>& shelf = byCapacity_[capacity];
        if (shelf.empty()) {
            return {};
        }
        Bytes buffer = std::move(shelf.back());
        shelf.pop_back();
        heldBytes_ -= capacity;
        return buffer;
    }

    void Keep(Bytes& buffer) {
        const std::size_t capacity = buffer.capacity();
        const std::lock_guard lock(mutex_);
        if (heldBytes_ + capacity <= kMaxSpareBytes) {
            heldBytes_ += capacity;
            byCapacity_[capacity].push_back(std::move(buffer));
        }
    }

    void Clear() {
        // Freed after the lock is released.
        decltype(byCapacity_) leaving;
        const std::lock_guard lock(mutex_);
        leaving.swap(byCapacity_);
        heldBytes_ = 0;
    }

private:
    std::mutex mutex_;
    std::map<std::size_t, std::vector<Bytes>> byCapacity_;
    std::size_t heldBytes_ = 0;
};

// Made before the singletons whose threads use it, so it outlasts them.
Spares spares;

Bytes TakeRoom(std::size_t size) {
    const std::size_t capacity = std::bit_ceil(size);
    const bool kept = IsWorthKeeping(capacity);
    Bytes buffer = kept ? spares.Take(capacity) : Bytes();
    buffer.reserve(kept ? capacity : size);
    return buffer;
}

}  // namespace

Bytes TakeBuffer(std::size_t size) {
    Bytes buffer = TakeRoom(size);
    buffer.resize(size);
    return buffer;
}

Bytes TakeEmptyBuffer(std::size_t room) {
    Bytes buffer = TakeRoom(room);
    buffer.clear();
    return buffer;
}

Bytes CopyToBuffer(ByteSpan bytes) {
    Bytes buffer = TakeEmptyBuffer(bytes.size());
    AppendBytes(buffer, bytes);
    return buffer;
}

void RecycleBuffer(Bytes buffer) {
    if (IsWorthKeeping(buffer.capacity())) {
        spares.Keep(buffer);
    }
}

void FreeSpareBuffers() {
    spares.Clear();
}

}  // namespace vantrel

#include "server/task/read_ahead.h"

#include "server/util/spare_buffers.h"

namespace vantrel {
namespace {

bool Covers(std::optional<std::uint64_t> start, std::uint64_t offset, std::uint32_t length) {
    return start && offset >= *start && offset + length <= *start + ReadAheadBlock::kSize;
}

}  // namespace

bool ReadAheadBlock::Copy(std::uint64_t offset, std::uint32_t length, Bytes& to) const {
    const std::lock_guard lock(mutex_);
    if (!Covers(loadedStart_, offset, length)) {
        return false;
    }
    to = CopyToBuffer({memory_.get() + (offset - *loadedStart_), length});
    lastUse_ = platform::TickCount();
    return true;
}

bool ReadAheadBlock::Follow(std::uint64_t offset, std::uint32_t length, Ipv4Address holder) {
    const std::lock_guard lock(mutex_);
    // Taken at the first request, so that the pool goes to the peers that ask for something.
    if (!memory_) {
        memory_ = GetPeerMemBlock(holder);
    }
    lastUse_ = platform::TickCount();
    if (!memory_ || Covers(wantedStart_, offset, length)) {
        return false;
    }
    wantedStart_ = offset;
    return true;
}

void ReadAheadBlock::Fill(std::uint64_t offset, const std::function<bool(MutableByteSpan)>& read) {
    std::unique_lock lock(mutex_);
    if (filling_ || wantedStart_ != offset) {
        return;
    }
    filling_ = true;
    loadedStart_.reset();
    const MutableByteSpan room(memory_.get(), kSize);

    lock.unlock();
    const bool loaded = read(room);
    lock.lock();

    filling_ = false;
    if (loaded) {
        loadedStart_ = offset;
    }
}

bool ReadAheadBlock::GiveBackIfIdle() {
    const std::lock_guard lock(mutex_);
    // A fill writes into the block without the lock, so a block under a fill stays.
    if (!memory_ || filling_ || platform::TickCount() - lastUse_ < kIdleTime) {
        return false;
    }
    memory_.reset();
    wantedStart_.reset();
    loadedStart_.reset();
    return true;
}

}  // namespace vantrel

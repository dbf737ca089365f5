#include "cache/cache_msg_queue.h"

#include <algorithm>

#include "platform/clock.h"

namespace vantrel::cache {
namespace {

constexpr std::time_t kResendAfterSeconds = 5;

}  // namespace

void CacheMsgQueue::QueueMessage(CacheMsgRecord record) {
    const std::lock_guard lock(mutex_);
    if (record.type == CACHE_MSG_FILE_DELETED || unsent_.size() + sent_.size() < kMaxMessages) {
        unsent_.push_back(std::move(record));
    }
}

std::optional<CacheMsgRecord> CacheMsgQueue::TakeNextToSend() {
    const std::lock_guard lock(mutex_);
    if (unsent_.empty()) {
        return std::nullopt;
    }
    sent_.push_back({std::move(unsent_.front()), platform::WallTime()});
    unsent_.pop_front();
    return sent_.back().record;
}

std::vector<CacheMsgRecord> CacheMsgQueue::CollectResends(std::size_t limit) {
    const std::time_t now = platform::WallTime();
    std::vector<CacheMsgRecord> due;
    const std::lock_guard lock(mutex_);
    for (auto entry = sent_.begin(); entry != sent_.end() && due.size() < limit; ++entry) {
        if (now - entry->sentAt > kResendAfterSeconds) {
            entry->sentAt = now;
            due.push_back(entry->record);
        }
    }
    return due;
}

void CacheMsgQueue::DropAcknowledged(std::uint32_t sequence) {
    const std::lock_guard lock(mutex_);
    const auto found =
        std::ranges::find(sent_, sequence, [](const Sent& entry) { return entry.record.sequence; });
    if (found != sent_.end()) {
        sent_.erase(found);
    }
}

}  // namespace vantrel::cache

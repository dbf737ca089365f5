/*
 * Keeps early segments in a map ordered by owner and offset, beside a list in order of arrival.
 * Keep adds to both and, when the total would overflow, drops from the front of the list;
 * TakeFirstUpTo reads the map to give an owner its segments in stream order. Each segment leaves
 * through Erase, which keeps both indexes, the owner's usage and the total in step.
 */
#include "server/net/tudp_early.h"

namespace vantrel {

EarlySegments::Owner EarlySegments::NewOwner() {
    const std::lock_guard lock(mutex_);
    return nextOwner_++;
}

bool EarlySegments::Keep(Owner owner, std::uint64_t offset, ByteSpan payload) {
    const std::size_t cost = payload.size() + kSegmentCost;
    const std::lock_guard lock(mutex_);
    const auto found = usage_.find(owner);
    const Usage usage = found == usage_.end() ? Usage{} : found->second;
    if (cost > limits_.totalBytes || usage.segments >= limits_.ownerSegments ||
        usage.bytes + payload.size() > limits_.ownerBytes || segments_.contains({owner, offset})) {
        return false;
    }
    // The check above ensures that the segment fits an empty store, so this loop ends. A payload
    // of 1024 bytes costs 1184; under the default 32 MiB the 28,340th such segment pushes out the
    // oldest.
    while (held_ + cost > limits_.totalBytes) {
        Erase(segments_.find(byAge_.front()));
    }
    byAge_.emplace_back(owner, offset);
    segments_.emplace(byAge_.back(), Entry{ToBytes(payload), std::prev(byAge_.end())});
    // Looked up afresh, because the evictions may have erased this owner's entry.
    Usage& kept = usage_[owner];
    kept.bytes += payload.size();
    ++kept.segments;
    held_ += cost;
    return true;
}

std::optional<EarlySegments::Segment> EarlySegments::TakeFirstUpTo(Owner owner, std::uint64_t upTo) {
    const std::lock_guard lock(mutex_);
    const auto first = segments_.lower_bound({owner, 0});
    if (first == segments_.end() || first->first.first != owner || first->first.second > upTo) {
        return std::nullopt;
    }
    // Copied out first, since Erase destroys the node that holds it.
    const std::uint64_t offset = first->first.second;
    return Segment{offset, Erase(first)};
}

void EarlySegments::Forget(Owner owner) {
    const std::lock_guard lock(mutex_);
    auto entry = segments_.lower_bound({owner, 0});
    while (entry != segments_.end() && entry->first.first == owner) {
        Erase(entry++);
    }
    usage_.erase(owner);
}

std::size_t EarlySegments::PayloadBytes(Owner owner) const {
    const std::lock_guard lock(mutex_);
    const auto usage = usage_.find(owner);
    return usage == usage_.end() ? 0 : usage->second.bytes;
}

std::size_t EarlySegments::HeldBytes() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

Bytes EarlySegments::Erase(Index::iterator entry) {
    Bytes payload = std::move(entry->second.payload);
    const std::size_t size = payload.size();
    Usage& usage = usage_[entry->first.first];
    usage.bytes -= size;
    --usage.segments;
    if (usage.segments == 0) {
        usage_.erase(entry->first.first);
    }
    held_ -= size + kSegmentCost;
    byAge_.erase(entry->second.age);
    segments_.erase(entry);
    return payload;
}

}  // namespace vantrel

// The segments that arrived ahead of their turn, for all the connections of one transport, within a
// bound on what they hold together as well as on what each holds. When the whole is full, the oldest
// segments go first, whoever they belong to; their senders send them again, as they would if they
// had been lost on the way.
//
// Any thread may call it. Its lock is taken inside a connection's lock, and nothing is taken under it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "common/bytes.h"

namespace vantrel {

class EarlySegments {
public:
    struct Limits {
        // Of what all owners hold, each segment counted with its records.
        std::size_t totalBytes = 32 << 20;
        // Payload bytes and segments of one owner; past these a new segment is not kept.
        std::size_t ownerBytes = 1 << 20;
        std::size_t ownerSegments = 8192;
    };
    // What a kept segment costs beyond its payload: its entries in the two indexes and the heap's
    // rounding.
    static constexpr std::size_t kSegmentCost = 160;

    using Owner = std::uint64_t;
    struct Segment {
        std::uint64_t offset = 0;
        Bytes payload;
    };

    EarlySegments() : EarlySegments(Limits{}) {}
    explicit EarlySegments(Limits limits) : limits_(limits) {}

    Owner NewOwner();
    // False when it is not kept: the owner has one at that offset already, or has reached its limits.
    bool Keep(Owner owner, std::uint64_t offset, ByteSpan payload);
    // The owner's first segment, taken away, when it begins at `upTo` or before.
    std::optional<Segment> TakeFirstUpTo(Owner owner, std::uint64_t upTo);
    void Forget(Owner owner);

    std::size_t PayloadBytes(Owner owner) const;
    // All owners', with the cost of each segment.
    std::size_t HeldBytes() const;

private:
    using Key = std::pair<Owner, std::uint64_t>;
    struct Entry {
        Bytes payload;
        std::list<Key>::iterator age;
    };
    struct Usage {
        std::size_t bytes = 0;
        std::size_t segments = 0;
    };
    using Index = std::map<Key, Entry>;

    // Gives the payload.
    Bytes Erase(Index::iterator entry);

    const Limits limits_;
    mutable std::mutex mutex_;
    Owner nextOwner_ = 0;
    Index segments_;
    // Oldest first.
    std::list<Key> byAge_;
    std::unordered_map<Owner, Usage> usage_;
    std::size_t held_ = 0;
};

}  // namespace vantrel

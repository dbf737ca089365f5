// What the server holds to send to peers, by address, within one budget: block reads on their way
// to a connection and the bytes its socket has not taken yet. A peer that asks for every block and
// never reads would otherwise make each of thousands of connections hold its own cap of that.
// Past the budget, the address that holds the most gets no new block reads until it drains: a fast
// peer drains at once and a slow one needs little beyond what its socket buffers, so the address
// that holds the most is the one that does not read.
//
// Any thread may call it; its lock is the last of any order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "platform/address.h"

namespace vantrel {

class SendBudget {
public:
    // A run of 16 KiB blocks and a socket buffer for each of 128 slow connections at once.
    static constexpr std::int64_t kDefaultBudget = std::int64_t{40} << 20;

    explicit SendBudget(std::int64_t budget = kDefaultBudget) : budget_(budget) {}

    // `bytes` more (or fewer) for `address`.
    void Add(Ipv4Address address, std::int64_t bytes);
    // While all hold more than the budget, true for the address that holds the most.
    bool IsOverdrawn(Ipv4Address address) const;
    std::int64_t HeldBytes() const;
    std::int64_t HeldBy(Ipv4Address address) const;

private:
    const std::int64_t budget_;
    mutable std::mutex mutex_;
    std::int64_t held_ = 0;
    std::map<Ipv4Address, std::int64_t> byAddress_;
    // The largest holder last.
    std::set<std::pair<std::int64_t, Ipv4Address>> byBytes_;
};

// The one that the peer connections share.
SendBudget& GetSendBudget();

}  // namespace vantrel

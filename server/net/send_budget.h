// What the server holds to send to peers, by address, within one budget: block reads on their way
// to a connection and the bytes its socket has not taken yet. A peer that asks for every block and
// never reads would otherwise make each of thousands of connections hold its own cap of that.
// Past the budget, every address that holds at least an even share of it (the budget divided by
// the addresses that hold anything) gets no new block reads until it drains below that share or all
// are back within the budget. Measured against the budget, not against what all hold, the share
// cannot be outgrown by turns: while over, no address grows much past it, so all together hold
// about the budget however many addresses ask. A fast peer drains at once and a slow one needs
// little beyond what its socket buffers, so those that wait are the ones that do not read.
//
// Any thread may call it; its lock is the last of any order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/address.h"

namespace vantrel {

class SendBudget {
public:
    // A run of 16 KiB blocks and a socket buffer for each of 128 slow connections at once.
    static constexpr std::int64_t kDefaultBudget = std::int64_t{40} << 20;

    explicit SendBudget(std::int64_t budget = kDefaultBudget) : budget_(budget) {}

    // `bytes` more (or fewer) for `address`.
    void Add(Ipv4Address address, std::int64_t bytes);
    // While all hold more than the budget, true for an address that holds at least its even share.
    bool IsOverdrawn(Ipv4Address address) const;
    std::int64_t HeldBytes() const;
    std::int64_t HeldBy(Ipv4Address address) const;

private:
    const std::int64_t budget_;
    mutable std::mutex mutex_;
    std::int64_t held_ = 0;
    // Only addresses that hold something.
    std::map<Ipv4Address, std::int64_t> byAddress_;
};

// The one that the peer connections share.
SendBudget& GetSendBudget();

}  // namespace vantrel

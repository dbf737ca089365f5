// What the server holds to send to peers, by address, within one budget: block reads on their way
// to a connection and the bytes its socket has not taken yet. A peer that asks for every block and
// never reads would otherwise make each of thousands of connections hold its own cap of that.
// Past the budget, an address is given no more than a small allowance: its even share of the
// budget (the budget divided by the addresses that hold anything), and never more than 256 KiB.
// What an address took while there was room it keeps until it drains, so hosts that never read and
// come one after another would each take the share of its moment, and together a multiple of the
// budget, if the share alone bounded them. With the allowance all together hold at most the budget
// and 256 KiB an address. A fast peer drains at once and a slow one needs little beyond what its
// socket buffers, so those that wait are the ones that do not read.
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
    // The most that an address holds past the budget: the longest run of usual blocks that one read
    // takes, which keeps a reader's pipeline going over a slow link.
    static constexpr std::int64_t kMostPastBudget = std::int64_t{256} << 10;

    explicit SendBudget(std::int64_t budget = kDefaultBudget) : budget_(budget) {}

    // `bytes` more (or fewer) for `address`.
    void Add(Ipv4Address address, std::int64_t bytes);
    // While all hold more than the budget, true for an address that holds its allowance.
    bool IsOverdrawn(Ipv4Address address) const;
    // While all hold more than the budget, true for an address that holds more than its allowance and
    // kMostPastBudget beyond it. Blocks are read for an address only into its room, so one whose
    // connections read stays within a few small answers of its allowance; one that gets past this
    // holds answers that its connections do not take, however little each of them holds.
    bool IsFarPastAllowance(Ipv4Address address) const;
    // How many more bytes `address` may be given: no bound while all hold no more than the budget,
    // and past it what is left of its allowance, never below 0.
    std::int64_t Room(Ipv4Address address) const;
    std::int64_t HeldBytes() const;
    std::int64_t HeldBy(Ipv4Address address) const;

private:
    // The lock is held.
    std::int64_t AllowanceOf(std::int64_t holders) const;
    // What `address` holds beyond its allowance, below 0 within it; the least value while all hold no
    // more than the budget or it holds nothing.
    std::int64_t BeyondAllowance(Ipv4Address address) const;

    const std::int64_t budget_;
    mutable std::mutex mutex_;
    std::int64_t held_ = 0;
    // Only addresses that hold something.
    std::map<Ipv4Address, std::int64_t> byAddress_;
};

// The one that the peer connections share.
SendBudget& GetSendBudget();

}  // namespace vantrel

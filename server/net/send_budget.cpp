/*
 * Counts the bytes held for each address and in total, and derives from these what an address may
 * still be given. Callers report growth and shrinkage through Add, and the queries compare the
 * counts with the allowance of the moment. Nothing is refused here: acting on the answers is up to
 * the callers.
 */
#include "server/net/send_budget.h"

#include <algorithm>
#include <limits>

namespace vantrel {

void SendBudget::Add(Ipv4Address address, std::int64_t bytes) {
    if (bytes == 0) {
        return;
    }
    const std::lock_guard lock(mutex_);
    std::int64_t& of = byAddress_[address];
    of += bytes;
    held_ += bytes;
    // The size of the map is the divisor of the even share, so an entry left at 0 would shrink the
    // allowance of everyone else.
    if (of == 0) {
        byAddress_.erase(address);
    }
}

bool SendBudget::IsOverdrawn(Ipv4Address address) const {
    return BeyondAllowance(address) >= 0;
}

bool SendBudget::IsFarPastAllowance(Ipv4Address address) const {
    return BeyondAllowance(address) > kMostPastBudget;
}

std::int64_t SendBudget::BeyondAllowance(Ipv4Address address) const {
    const std::lock_guard lock(mutex_);
    const auto found = byAddress_.find(address);
    if (held_ <= budget_ || found == byAddress_.end()) {
        // The least value makes both IsOverdrawn and IsFarPastAllowance false without a test of
        // their own.
        return std::numeric_limits<std::int64_t>::min();
    }
    return found->second - AllowanceOf(static_cast<std::int64_t>(byAddress_.size()));
}

std::int64_t SendBudget::Room(Ipv4Address address) const {
    const std::lock_guard lock(mutex_);
    if (held_ <= budget_) {
        return std::numeric_limits<std::int64_t>::max();
    }
    const auto found = byAddress_.find(address);
    const std::int64_t mine = found == byAddress_.end() ? 0 : found->second;
    // One that holds nothing yet becomes a holder with what it is given.
    const auto holders = static_cast<std::int64_t>(byAddress_.size()) + (mine == 0 ? 1 : 0);
    return std::max(AllowanceOf(holders) - mine, std::int64_t{0});
}

std::int64_t SendBudget::AllowanceOf(std::int64_t holders) const {
    // With the default 40 MiB the cap decides up to 160 holders; 200 holders get 209715 bytes
    // each. The inner max avoids a division by zero.
    return std::min(budget_ / std::max(holders, std::int64_t{1}), kMostPastBudget);
}

std::int64_t SendBudget::HeldBytes() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

std::int64_t SendBudget::HeldBy(Ipv4Address address) const {
    const std::lock_guard lock(mutex_);
    const auto found = byAddress_.find(address);
    return found == byAddress_.end() ? 0 : found->second;
}

namespace {

// Made before the singletons whose sockets count in it, so it outlasts them.
SendBudget shared;

}  // namespace

SendBudget& GetSendBudget() {
    return shared;
}

}  // namespace vantrel

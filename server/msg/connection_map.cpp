#include "server/msg/connection_map.h"

namespace vantrel {

bool ConnectionMap::Add(const ConnKey& conn, const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    if (!byConnection_.try_emplace(conn, Entry{hash}).second) {
        return false;
    }
    byHash_[hash].insert(conn);
    return true;
}

std::optional<InfoHash> ConnectionMap::Remove(const ConnKey& conn) {
    const std::lock_guard lock(mutex_);
    const auto node = byConnection_.extract(conn);
    if (node.empty()) {
        return std::nullopt;
    }
    budget_.Add(conn.remote.address, -node.mapped().pendingRead);
    const auto siblings = byHash_.find(node.mapped().hash);
    siblings->second.erase(conn);
    if (siblings->second.empty()) {
        byHash_.erase(siblings);
    }
    return node.mapped().hash;
}

std::vector<ConnKey> ConnectionMap::RemoveAllOf(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    const auto node = byHash_.extract(hash);
    if (node.empty()) {
        return {};
    }
    for (const ConnKey& conn : node.mapped()) {
        const auto found = byConnection_.find(conn);
        budget_.Add(conn.remote.address, -found->second.pendingRead);
        byConnection_.erase(found);
    }
    return {node.mapped().begin(), node.mapped().end()};
}

std::optional<InfoHash> ConnectionMap::HashOf(const ConnKey& conn) const {
    const std::lock_guard lock(mutex_);
    const auto found = byConnection_.find(conn);
    return found == byConnection_.end() ? std::nullopt : std::optional(found->second.hash);
}

std::vector<ConnKey> ConnectionMap::ConnectionsOf(const InfoHash& hash) const {
    const std::lock_guard lock(mutex_);
    const auto found = byHash_.find(hash);
    if (found == byHash_.end()) {
        return {};
    }
    return {found->second.begin(), found->second.end()};
}

std::vector<InfoHash> ConnectionMap::Hashes() const {
    const std::lock_guard lock(mutex_);
    std::vector<InfoHash> hashes;
    hashes.reserve(byHash_.size());
    for (const auto& [hash, connections] : byHash_) {
        hashes.push_back(hash);
    }
    return hashes;
}

void ConnectionMap::AddPendingRead(const ConnKey& conn, std::int64_t bytes) {
    const std::lock_guard lock(mutex_);
    if (const auto found = byConnection_.find(conn); found != byConnection_.end()) {
        found->second.pendingRead += bytes;
        budget_.Add(conn.remote.address, bytes);
    }
}

std::int64_t ConnectionMap::PendingRead(const ConnKey& conn) const {
    const std::lock_guard lock(mutex_);
    const auto found = byConnection_.find(conn);
    return found == byConnection_.end() ? 0 : found->second.pendingRead;
}

}  // namespace vantrel

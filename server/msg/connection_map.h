// Which task or live channel each connection serves. Any thread may call it; nothing is taken under
// its lock, and every result is a copy.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/info_hash.h"
#include "server/net/send_budget.h"
#include "server/util/conn_key.h"

namespace vantrel {

class ConnectionMap {
public:
    // Reads on their way count in `budget` until they are sent or their connection goes.
    explicit ConnectionMap(SendBudget& budget = GetSendBudget()) : budget_(budget) {}

    // False when the connection is mapped already.
    bool Add(const ConnKey& conn, const InfoHash& hash);
    // The hash that it was mapped to.
    std::optional<InfoHash> Remove(const ConnKey& conn);
    // The connections that the hash had.
    std::vector<ConnKey> RemoveAllOf(const InfoHash& hash);

    std::optional<InfoHash> HashOf(const ConnKey& conn) const;
    std::vector<ConnKey> ConnectionsOf(const InfoHash& hash) const;
    // Those that have a connection.
    std::vector<InfoHash> Hashes() const;

    // The bytes that are being read from disk for a connection.
    void AddPendingRead(const ConnKey& conn, std::int64_t bytes);
    std::int64_t PendingRead(const ConnKey& conn) const;

private:
    struct Entry {
        InfoHash hash;
        std::int64_t pendingRead = 0;
    };

    SendBudget& budget_;
    mutable std::mutex mutex_;
    std::unordered_map<ConnKey, Entry> byConnection_;
    std::unordered_map<InfoHash, std::set<ConnKey>> byHash_;
};

}  // namespace vantrel

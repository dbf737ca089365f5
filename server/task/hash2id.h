// The numbers by which the admin protocol names tasks. A hash keeps its id for the life of the
// process, even after its task has gone. Any thread may call it; nothing is taken under its lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/info_hash.h"

namespace vantrel {

class CHash2ID {
public:
    static constexpr std::uint32_t kFirstId = 1000;

    void Add(const InfoHash& hash);
    // kNoTaskId for a hash that was never added.
    std::uint32_t GetId(const InfoHash& hash) const;
    std::optional<InfoHash> GetHash(std::uint32_t id) const;

private:
    mutable std::mutex mutex_;
    std::vector<InfoHash> hashes_;
    std::unordered_map<InfoHash, std::uint32_t> ids_;
};

CHash2ID& GetHash2ID();

}  // namespace vantrel

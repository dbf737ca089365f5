#include "server/task/hash2id.h"

#include "common/task_records.h"

namespace vantrel {

void CHash2ID::Add(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    if (ids_.try_emplace(hash, kFirstId + static_cast<std::uint32_t>(hashes_.size())).second) {
        hashes_.push_back(hash);
    }
}

std::uint32_t CHash2ID::GetId(const InfoHash& hash) const {
    const std::lock_guard lock(mutex_);
    const auto found = ids_.find(hash);
    return found == ids_.end() ? kNoTaskId : found->second;
}

std::optional<InfoHash> CHash2ID::GetHash(std::uint32_t id) const {
    const std::lock_guard lock(mutex_);
    if (id < kFirstId || id - kFirstId >= hashes_.size()) {
        return std::nullopt;
    }
    return hashes_[id - kFirstId];
}

CHash2ID& GetHash2ID() {
    static CHash2ID table;
    return table;
}

}  // namespace vantrel

#include "server/net/fragment_pool.h"

#include <utility>

namespace vantrel {

void CFragmentPool::Push(const ConnKey& key, SockEventKind kind, Bytes data) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex_);
        wasEmpty = fragments_.empty();
        heldBytes_ += sizeof(SockEventFragment) + data.size();
        fragments_.push_back({key, kind, std::move(data)});
    }
    if (wasEmpty) {
        wake_.Set();
    }
}

std::vector<SockEventFragment> CFragmentPool::PopAll() {
    const std::lock_guard lock(mutex_);
    heldBytes_ = 0;
    return std::exchange(fragments_, {});
}

}  // namespace vantrel

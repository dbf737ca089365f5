#include "server/util/mem_pool.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "common/lock.h"
#include "platform/memory.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

class Pool {
public:
    explicit Pool(std::size_t blockCount)
        : memory_(platform::ReserveMemory(blockCount * kPeerMemBlockSize)),
          blockCount_(memory_ ? blockCount : 0),
          untouched_(blockCount_) {}

    bool HasMemory() const { return memory_ != nullptr; }

    // A returned block goes out again before a fresh one does, so no more pages are touched than needed.
    std::byte* Take(Ipv4Address holder) {
        const std::lock_guard lock(mutex_);
        const std::size_t in = untouched_ + returned_.size();
        const std::size_t share = std::max<std::size_t>(1, blockCount_ / 16);
        const auto held = held_.find(holder);
        if (!holder.IsAny() && in * 4 < blockCount_ * 3 && held != held_.end() && held->second >= share) {
            return nullptr;
        }
        std::byte* block = nullptr;
        if (!returned_.empty()) {
            block = returned_.back();
            returned_.pop_back();
        } else if (untouched_ > 0) {
            block = memory_.get() + --untouched_ * kPeerMemBlockSize;
        }
        if (block != nullptr) {
            ++held_[holder];
        }
        return block;
    }

    void Return(std::byte* block, Ipv4Address holder) {
        const std::lock_guard lock(mutex_);
        returned_.push_back(block);
        const auto held = held_.find(holder);
        if (held != held_.end() && --held->second == 0) {
            held_.erase(held);
        }
    }

    // Each is taken again only once this is done, so its pages are never forgotten under a reader.
    void ForgetReturned() {
        const std::lock_guard lock(mutex_);
        for (std::byte* block : returned_) {
            platform::ForgetPages(block, kPeerMemBlockSize);
        }
    }

private:
    const std::shared_ptr<std::byte> memory_;
    const std::size_t blockCount_;
    std::mutex mutex_;
    std::size_t untouched_;
    std::vector<std::byte*> returned_;
    // The blocks that are out, by the address they went to.
    std::map<Ipv4Address, std::size_t> held_;
};

Guarded<std::shared_ptr<Pool>> currentPool;

}  // namespace

bool AllocPeerMemPool(int blockCount) {
    if (blockCount <= 0) {
        return false;
    }
    auto pool = std::make_shared<Pool>(blockCount);
    if (!pool->HasMemory()) {
        const std::string text = Gbk("分配内存缓存失败! 请确保有足够的内存可用,或者关闭缓存模式.");
        LogMessage(LOG_ERROR, "%s(Error:Allocate Memory Pool Fail)\n", text.c_str());
        return false;
    }
    currentPool.Set(std::move(pool));
    return true;
}

void FreePeerMemPool() {
    currentPool.Set(nullptr);
}

void ForgetIdlePeerMemBlocks() {
    if (const std::shared_ptr<Pool> pool = currentPool.Get()) {
        pool->ForgetReturned();
    }
}

PeerMemBlock GetPeerMemBlock(Ipv4Address holder) {
    const std::shared_ptr<Pool> pool = currentPool.Get();
    std::byte* block = pool ? pool->Take(holder) : nullptr;
    if (block == nullptr) {
        return nullptr;
    }
    return {block, [pool, holder](std::byte* done) { pool->Return(done, holder); }};
}

}  // namespace vantrel

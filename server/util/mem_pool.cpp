#include "server/util/mem_pool.h"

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
          untouched_(memory_ ? blockCount : 0) {}

    bool HasMemory() const { return memory_ != nullptr; }

    // A returned block goes out again before a fresh one does, so no more pages are touched than needed.
    std::byte* Take() {
        const std::lock_guard lock(mutex_);
        if (!returned_.empty()) {
            std::byte* block = returned_.back();
            returned_.pop_back();
            return block;
        }
        return untouched_ > 0 ? memory_.get() + --untouched_ * kPeerMemBlockSize : nullptr;
    }

    void Return(std::byte* block) {
        const std::lock_guard lock(mutex_);
        returned_.push_back(block);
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
    std::mutex mutex_;
    std::size_t untouched_;
    std::vector<std::byte*> returned_;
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

PeerMemBlock GetPeerMemBlock() {
    const std::shared_ptr<Pool> pool = currentPool.Get();
    std::byte* block = pool ? pool->Take() : nullptr;
    if (block == nullptr) {
        return nullptr;
    }
    return {block, [pool](std::byte* done) { pool->Return(done); }};
}

}  // namespace vantrel

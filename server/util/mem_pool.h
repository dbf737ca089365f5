// The fixed stock of read-ahead blocks, so that serving a peer allocates none. The memory is
// reserved at start-up but not touched until a block is used. Any thread may call these.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/address.h"

namespace vantrel {

inline constexpr std::size_t kPeerMemBlockSize = std::size_t{512} * 1024;

// kPeerMemBlockSize bytes, which go back to the pool with their holder. A block that is still out
// keeps the pool's memory alive after FreePeerMemPool.
using PeerMemBlock = std::shared_ptr<std::byte[]>;

// False, and no pool, when the count is not positive or the memory cannot be had.
bool AllocPeerMemPool(int blockCount);
void FreePeerMemPool();

// Null when every block is out, or there is no pool. While fewer than three quarters of the blocks
// are in, an address that holds a sixteenth of them (at least one) gets none more, so that one host's
// many connections leave the rest of the pool to others. A holder of no address has no share.
PeerMemBlock GetPeerMemBlock(Ipv4Address holder = {});
// Gives the system the pages of the blocks that have come back and wait unused, so that the pool
// does not stay at the most that was ever out at once.
void ForgetIdlePeerMemBlocks();

}  // namespace vantrel

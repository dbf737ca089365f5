// Keeps the big buffers of content for their next use. They are made on one thread and freed on
// another, and the heap would give their pages back to the system each time, only to fault them in
// again: that costs more than reading and sending the content.
//
// Any thread may call these; their lock is the last of any order.
#pragma once

#include "common/bytes.h"

namespace vantrel {

// What the spare buffers hold together at most.
inline constexpr std::size_t kMaxSpareBytes = std::size_t{32} << 20;

// Its bytes are those of an earlier use, so the taker overwrites them all.
Bytes TakeBuffer(std::size_t size);
Bytes TakeEmptyBuffer(std::size_t room);
Bytes CopyToBuffer(ByteSpan bytes);
// Any buffer may be given; one that is of no use is freed.
void RecycleBuffer(Bytes buffer);
// Called every few seconds, so that the memory of a busy moment is given back.
void FreeSpareBuffers();

}  // namespace vantrel

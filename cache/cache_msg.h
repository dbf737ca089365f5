// The datagrams between a cache node and the cache coordinator.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "platform/address.h"

namespace vantrel::cache {

inline constexpr std::uint16_t kCoordinatorPort = 80;

enum CacheMsgType : std::uint16_t {
    CACHE_MSG_REGISTER = 1025,
    CACHE_MSG_UNREGISTER = 1026,
    CACHE_MSG_STATUS = 1027,
    CACHE_MSG_FILE_ADDED = 1028,
    CACHE_MSG_FILE_DELETED = 1029,
};

using NodeId = std::array<std::byte, 20>;

// A message without the node's id, which is not known before the start and is added at each sending.
struct CacheMsgRecord {
    CacheMsgType type = CACHE_MSG_UNREGISTER;
    std::uint32_t sequence = 0;
    Bytes body;

    Bytes ToDatagram(const NodeId& node) const;
};

struct NodeStatus {
    // 0: there is room. Otherwise the lowest hit count of a file that may go, or -2 when none may.
    std::int32_t diskState = 0;
    std::int32_t totalFreeGB = 0;
    bool hostIsDownloading = false;
};

Bytes RegisterBody(Endpoint local);
Bytes StatusBody(const NodeStatus& status);

struct CoordinatorReply {
    static constexpr std::uint8_t kUnknownNode = 2;

    CacheMsgType type{};
    std::uint32_t sequence = 0;
    std::uint8_t result = 0;
};

// Bytes that a short reply lacks read as zero.
CoordinatorReply ParseCoordinatorReply(ByteSpan datagram);

}  // namespace vantrel::cache

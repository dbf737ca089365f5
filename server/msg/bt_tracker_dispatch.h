// The dispatchers of connections to BitTorrent trackers. What they learn becomes the notices 20 to 23.
// The peer wire has no handlers for those, so such a connection ends as soon as it is up.
// Like all dispatchers they have no state, and any thread may call them.
#pragma once

#include "server/msg/dispatch.h"

namespace vantrel {

class CBtHttpTrackDispatch final : public CDispatch {
public:
    // Leaves the answer in the buffer, so each further read yields its peer list again.
    void Parse(InboundStream& stream, CDataPool& pool) const override;
    void OnConnected(const InboundStream& stream, CDataPool& pool) const override;
    // The message is the info-hash, the peer id and the announce path with its NUL.
    std::optional<WireBytes> Frame(Endpoint remote, ByteSpan head, ByteSpan body) const override;
};

class CBtUdpTrackDispatch final : public CDispatch {
public:
    // The buffer holds one datagram (BEP 15).
    void Parse(InboundStream& stream, CDataPool& pool) const override;
    void OnConnected(const InboundStream& stream, CDataPool& pool) const override;
    std::optional<WireBytes> Frame(Endpoint remote, ByteSpan head, ByteSpan body) const override;
};

}  // namespace vantrel

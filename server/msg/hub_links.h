// What the message hub needs of the modules above it and beside it. The start sequence attaches them
// before the hub starts, and they last until it has stopped.
//
// The hub calls them from any of its threads, and from the thread of whoever calls the hub, always
// with none of its own locks held. Only the two byte counts of ChannelLink run under a lock, the
// speed counter's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/info_hash.h"
#include "server/msg/wire_message.h"
#include "server/task/peer_identity.h"

namespace vantrel {

// The live channels and their wire.
class ChannelLink {
public:
    virtual ~ChannelLink() = default;

    // Every message and notice of a Tarvo connection, on the P2P thread.
    virtual void DispatchTarvoWire(const DataPoolRecord& record) = 0;
    // A block request that has waited its turn in the upload queue, on the network-data thread.
    virtual void ServeQueuedRequest(const InfoHash& channel, const DataPoolRecord& request) = 0;

    virtual bool HasChannel(const InfoHash& channel) = 0;
    virtual int GetChannelCount() = 0;
    virtual bool IsAnyWindowFilling() = 0;
    virtual void ExpireRequests() = 0;
    virtual void ReannounceChannels() = 0;

    virtual bool HasPeerWithIdAddress(const InfoHash& channel, const PeerIdAddress& address) = 0;
    // A peer to which this side is connecting. False when the channel is gone.
    virtual bool AddOutgoingPeer(const InfoHash& channel, const ConnKey& conn, std::uint8_t natType,
                                 TransportKind transport, const PeerId& id) = 0;
    virtual void RemovePeer(const InfoHash& channel, const ConnKey& conn) = 0;

    // Called with the negative count when a speed sample expires, whether or not `hash` is a channel.
    virtual void AddDownloadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) = 0;
    virtual void AddUploadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) = 0;
};

// The HTTP agent and the handlers of its notices.
class AgentLink {
public:
    virtual ~AgentLink() = default;

    // Stops the web download of a task, if it has one.
    virtual void RemoveTask(const InfoHash& hash) = 0;
    // Ends a request as finished by this side, and keeps its record.
    virtual void CloseRequest(const InfoHash& requestKey) = 0;
    // Handles the oldest waiting notice, on the network-data thread; false when there is none.
    // Whoever queues a notice calls the hub's WakeNetworkData.
    virtual bool DispatchNextNotice() = 0;
};

// Whatever is left empty is a feature that the server runs without.
struct HubLinks {
    ChannelLink* channels = nullptr;
    AgentLink* agent = nullptr;

    std::function<bool(Ipv4Address)> isClientIpAllowed;
    // Adds a task that fetches its metainfo and data from peers into `path`; false when that fails.
    std::function<bool(const InfoHash&, const std::string& path)> addTaskByHash;
    // Queues an existing file for publishing.
    std::function<void(const std::string& path)> addSharePath;

    bool Allows(Ipv4Address address) const { return !isClientIpAllowed || isClientIpAllowed(address); }
};

}  // namespace vantrel

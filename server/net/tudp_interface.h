// The reliable UDP transport as the dispatch manager sees it: ordered byte streams over the UDP
// sockets of the socket layer. Any thread may call it, and it never calls back with a lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "common/info_hash.h"
#include "server/net/fragment_pool.h"

namespace vantrel {

// The NAT type of a host that can be reached from outside.
inline constexpr int kNatTypeOpen = 1;

// What connecting across NAT needs of the central tracker's client.
class INatTracker {
public:
    virtual ~INatTracker() = default;
    virtual bool IsLoggedIn() const = 0;
    // Asks, through the client's own socket, that `peer` be told to open a way to this server.
    virtual void SendStunRequest(Endpoint peer, const InfoHash& hash) = 0;
};

class CTudpInterface {
public:
    virtual ~CTudpInterface() = default;

    // The key's id is that of a socket made with UdpUse::Reliable, which need not be started yet.
    // False when the transport is stopped or the key is in use.
    virtual bool Connect(const ConnKey& key) = 0;

    // Connects when the peer can be reached directly. Otherwise false, after asking the tracker for
    // help if this server is logged in. `hash` names the task or channel.
    virtual bool ConnectNat(const ConnKey& key, int peerNatType, const InfoHash& hash,
                            INatTracker& tracker) = 0;

    // Resets the connection, without a CLOSED event. False for an unknown key.
    virtual bool Close(const ConnKey& key) = 0;

    virtual void OnDatagram(const ConnKey& key, ByteSpan datagram) = 0;

    // The length, or -1 when the connection is not established or has too much waiting.
    virtual int Send(const ConnKey& key, ByteSpan data) = 0;

    // The bytes that the peer has not acknowledged; 0 for an unknown key.
    virtual std::size_t UnsentBytes(const ConnKey& key) = 0;

    // Every waiting event, oldest first.
    virtual std::vector<SockEventFragment> PollEvents() = 0;
};

}  // namespace vantrel

// The single entry and exit of peer traffic. It listens on the peer port, opens connections, and has
// each connection's bytes framed by the dispatcher of its protocol family.
//
// Poll belongs to the hub's P2P thread; any thread may call the rest. No lock is held while a message
// is handled or sent.
#pragma once

#include <optional>

#include "server/msg/reassembly.h"
#include "server/net/network_interface.h"

namespace vantrel {

struct OutgoingMessage {
    Bytes head;
    ByteSpan body;
};

class CDispatchMgrInterface {
public:
    virtual ~CDispatchMgrInterface() = default;

    // False when the peer port cannot be had; outgoing connections work all the same.
    virtual bool Start() = 0;
    virtual void Stop() = 0;

    // Opening takes two steps, so that the caller can register the key before its first event.
    // After OpenSocket it falls to the caller to close the connection, whatever the second step gave.
    virtual std::optional<ConnKey> OpenSocket(TransportKind transport, Endpoint remote) = 0;
    virtual bool ConnectTcp(DispatcherKind kind, const ConnKey& key) = 0;
    virtual bool ConnectUdp(DispatcherKind kind, const ConnKey& key) = 0;
    virtual bool ConnectTudp(DispatcherKind kind, const ConnKey& key, std::uint8_t peerNatType,
                             const InfoHash& hash, INatTracker& tracker) = 0;
    // The outgoing TCP connects that are under way.
    virtual int PendingConnectCount() const = 0;

    // A task or a channel has taken the connection's handshake: from now on it keeps its place like
    // any peer, and may hold back a whole frame.
    virtual void AdmitConnection(const ConnKey& key) = 0;
    // How long nothing has come from the peer; 0 for a connection that is not TCP.
    virtual std::uint32_t SilentFor(const ConnKey& key) = 0;
    // No notice follows. True when the connection was bound to a dispatcher.
    virtual bool CloseConnection(const ConnKey& key) = 0;

    // Sends the message `head` + `body`; a long body is not copied. False when it will not arrive.
    virtual bool Send(const ConnKey& key, ByteSpan head, ByteSpan body) = 0;
    // All of them or none, with one call to the system, which costs far more than copying them does.
    virtual bool SendBatch(const ConnKey& key, std::span<const OutgoingMessage> messages) = 0;
    virtual std::size_t UnsentBytes(const ConnKey& key) = 0;

    // Set when there is something to poll.
    virtual platform::Event& WakeEvent() = 0;
    // Takes all waiting events of both transports, and calls `handle` with each message.
    virtual void Poll(const MessageHandler& handle) = 0;
};

class CDispatchMgr final : public CDispatchMgrInterface {
public:
    explicit CDispatchMgr(CNetworkInterface& network) : network_(network) {}

    bool Start() override;
    void Stop() override;

    std::optional<ConnKey> OpenSocket(TransportKind transport, Endpoint remote) override;
    bool ConnectTcp(DispatcherKind kind, const ConnKey& key) override;
    bool ConnectUdp(DispatcherKind kind, const ConnKey& key) override;
    bool ConnectTudp(DispatcherKind kind, const ConnKey& key, std::uint8_t peerNatType, const InfoHash& hash,
                     INatTracker& tracker) override;
    int PendingConnectCount() const override { return network_.PendingConnectCount(); }
    void AdmitConnection(const ConnKey& key) override;
    std::uint32_t SilentFor(const ConnKey& key) override { return network_.SilentFor(key.id); }
    bool CloseConnection(const ConnKey& key) override;

    bool Send(const ConnKey& key, ByteSpan head, ByteSpan body) override;
    bool SendBatch(const ConnKey& key, std::span<const OutgoingMessage> messages) override;
    std::size_t UnsentBytes(const ConnKey& key) override;

    platform::Event& WakeEvent() override { return network_.WakeEvent(); }
    void Poll(const MessageHandler& handle) override;

private:
    bool ListenPeerPort();
    bool Connect(DispatcherKind kind, const ConnKey& key, TransportKind transport);
    bool Transmit(const ConnKey& key, TransportKind transport, ByteSpan head, ByteSpan rest);
    void Feed(std::vector<SockEventFragment> events, TransportKind transport, const MessageHandler& handle);

    CNetworkInterface& network_;
    ReassemblyTable table_;
    CDataPool pool_;
};

CDispatchMgrInterface& GetDispatchMgr();

}  // namespace vantrel

// The socket layer of the peer traffic. It moves bytes and reports what happens on the connections,
// and knows no protocol.
//
// Any thread may call it, also with locks of its own held: nothing here calls back into a higher
// layer, and a send holds only the lock of its own socket.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/event.h"
#include "server/net/fragment_pool.h"
#include "server/net/tudp_interface.h"

namespace vantrel {

enum class UdpUse {
    Plain,     // each datagram is a DATA event
    Reliable,  // datagrams go to the reliable UDP transport
};

// A connection with more than this waiting to go out is given up.
inline constexpr std::size_t kMaxUnsentBytes = std::size_t{16} << 20;
// An accepted connection that has not been admitted in this time is reported as closed.
inline constexpr std::uint32_t kClassifyTimeoutMs = 10'000;

class CThreadMgr;
class CConnectMgr;

class CNetworkInterface {
public:
    CNetworkInterface();
    ~CNetworkInterface();

    void Init();
    // Closes every socket, ends the threads and drops the waiting events.
    void Uninit();

    // A new socket is registered, and does nothing until it is started. Its events carry the key
    // {remote, id}. Whoever created a socket closes it, also when it could not be started.
    std::optional<ConnId> CreateTcpListen(std::uint16_t port);
    std::optional<ConnId> CreateTcpConnect(Endpoint remote);
    std::optional<ConnId> CreateUdp(Endpoint remote, UdpUse use);
    // When every place is taken, the socket takes one as an accepted connection would.
    bool StartSock(ConnId id);
    // An accepted TCP connection is unclassified until this is called, when a task or a channel has
    // taken its handshake. Until then it is reported as closed when kClassifyTimeoutMs have passed,
    // and when every place is taken it may give way to a new connection: first an unclassified one of
    // an address that holds several, then the longest-silent of the address that holds the most
    // accepted connections if that address holds more than one, then the oldest unclassified one.
    void Admit(ConnId id);

    // How long nothing has come from the peer of a TCP connection; 0 for an unknown id.
    std::uint32_t SilentFor(ConnId id);

    // Drops what is still unsent. Events that were already queued still arrive. False for an unknown id.
    bool CloseSock(ConnId id);

    // Sends `head` and `body` as one, and queues what TCP does not take at once. The result is the
    // length, except that a send which was taken in part gives the length of the queued rest.
    // It is 0 for a datagram that found no room, and -1 on failure. Going past kMaxUnsentBytes
    // fails this and every later send, and yields a CLOSED event.
    int Send(ConnId id, ByteSpan head, ByteSpan body = {});
    // What waits in the socket's queue; 0 for an unknown id.
    std::size_t UnsentBytes(ConnId id);

    // Set when events wait here or at Tudp(); it resets itself. Take from both after each wait.
    platform::Event& WakeEvent() { return wake_; }
    // Every waiting event of the TCP and plain UDP sockets, oldest first.
    std::vector<SockEventFragment> PopEvents() { return socketEvents_.PopAll(); }

    CTudpInterface& Tudp();

    // The outgoing TCP connects that have neither succeeded nor failed yet.
    int PendingConnectCount() const;

private:
    platform::Event wake_;
    CFragmentPool socketEvents_{wake_};
    CFragmentPool tudpEvents_{wake_};
    std::unique_ptr<CConnectMgr> connections_;
    std::unique_ptr<CThreadMgr> sockets_;
};

CNetworkInterface& GetNetworkInterface();

}  // namespace vantrel

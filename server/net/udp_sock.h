// The UDP sockets of the peer traffic. They have no lock: a datagram leaves whole or not at all.
#pragma once

#include "server/net/sock.h"
#include "server/net/tudp_interface.h"

namespace vantrel {

// Takes datagrams from anyone. With a `transport` they go there, and the socket itself has no events.
class CUdpListenSock : public CSock {
public:
    CUdpListenSock(platform::Socket bound, CFragmentPool& events, CTudpInterface* transport)
        : CUdpListenSock(std::move(bound), {}, events, transport) {}

    int Send(ByteSpan head, ByteSpan body) override;
    // Works before the socket is started, since a reliable connection opens first.
    int SendTo(ByteSpan datagram, Endpoint remote) const;

    void OnRead(MutableByteSpan buffer) override;

protected:
    CUdpListenSock(platform::Socket bound, Endpoint remote, CFragmentPool& events, CTudpInterface* transport);

    bool IsPlain() const { return transport_ == nullptr; }
    bool Open() override { return true; }
    virtual void OnDatagram(Endpoint sender, ByteSpan datagram);
    virtual void OnClose() {}

private:
    CFragmentPool& events_;
    CTudpInterface* const transport_;
};

// Is tied to one peer, and drops what others send.
class CUdpSock final : public CUdpListenSock {
public:
    CUdpSock(platform::Socket bound, Endpoint remote, CFragmentPool& events, CTudpInterface* transport);

    void OnTimer() override;

private:
    bool Open() override;
    void OnDatagram(Endpoint sender, ByteSpan datagram) override;
    void OnClose() override;
};

}  // namespace vantrel

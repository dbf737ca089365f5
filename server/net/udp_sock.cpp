/*
 * Moves datagrams between a UDP socket and its consumer: the event pool for a plain socket, the
 * transport for a reliable one. OnRead passes each datagram to the virtual OnDatagram, where
 * CUdpSock filters by sender before the shared routing. A plain CUdpSock also reports opening,
 * closing and idleness, which it leaves out when it has a transport.
 */
#include "server/net/udp_sock.h"

namespace vantrel {
namespace {

// How many one socket gets before the worker turns to its others.
constexpr int kDatagramsPerPass = 64;

}  // namespace

CUdpListenSock::CUdpListenSock(platform::Socket bound, Endpoint remote, CFragmentPool& events,
                               CTudpInterface* transport)
    : CSock(std::move(bound), remote, events), events_(events), transport_(transport) {}

int CUdpListenSock::Send(ByteSpan head, ByteSpan body) {
    // Joined first, because two sends would reach the peer as two datagrams.
    Bytes datagram = ToBytes(head);
    AppendBytes(datagram, body);
    return SendTo(datagram, Key().remote);
}

int CUdpListenSock::SendTo(ByteSpan datagram, Endpoint remote) const {
    const platform::Transfer transfer = Handle().SendTo(datagram, remote);
    return transfer.Ended() ? -1 : static_cast<int>(transfer.count);
}

void CUdpListenSock::OnRead(MutableByteSpan buffer) {
    for (int count = 0; count < kDatagramsPerPass; ++count) {
        Endpoint sender;
        const platform::Transfer transfer = Handle().ReceiveFrom(buffer, sender);
        if (!transfer.Ok()) {
            if (transfer.Ended()) {
                OnClose();
            }
            return;
        }
        OnDatagram(sender, buffer.first(transfer.count));
    }
}

void CUdpListenSock::OnDatagram(Endpoint sender, ByteSpan datagram) {
    // The sender is part of the key, so one listening socket serves many peers under one id.
    const ConnKey key{sender, Key().id};
    if (datagram.empty()) {
        OnClose();
    } else if (IsPlain()) {
        // Copied, because OnRead reuses the buffer for the next datagram.
        events_.Push(key, SOCK_EVENT_DATA, ToBytes(datagram));
    } else {
        transport_->OnDatagram(key, datagram);
    }
}

CUdpSock::CUdpSock(platform::Socket bound, Endpoint remote, CFragmentPool& events, CTudpInterface* transport)
    : CUdpListenSock(std::move(bound), remote, events, transport) {
    Handle().SetSendBufferSize(kSocketSendBufferSize);
}

bool CUdpSock::Open() {
    if (IsPlain()) {
        // UDP has no handshake to wait for, so a plain socket counts as connected at once.
        Push(SOCK_EVENT_CONNECTED);
    }
    return true;
}

void CUdpSock::OnDatagram(Endpoint sender, ByteSpan datagram) {
    if (sender == Key().remote) {
        NoteActivity();
        CUdpListenSock::OnDatagram(sender, datagram);
    }
}

void CUdpSock::OnClose() {
    if (IsPlain()) {
        Push(SOCK_EVENT_CLOSED);
    }
}

void CUdpSock::OnTimer() {
    if (IsPlain()) {
        ReportIfIdle();
    }
}

}  // namespace vantrel

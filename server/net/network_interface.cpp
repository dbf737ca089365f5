/*
 * Passes the calls of the peer traffic on to two managers: one registers and serves the sockets,
 * the other runs the reliable UDP transport. The two refer to each other, so datagrams of the
 * transport leave through the sockets of the registry. Each manager pushes into an event queue of
 * its own, and both queues set the same wake event.
 */
#include "server/net/network_interface.h"

#include "server/net/socket_registry.h"
#include "server/net/tudp_manager.h"

namespace vantrel {

// The callback reads sockets_ at each call. That pointer is still null while the transport is
// being built, so the transport must not send before this constructor has ended.
CNetworkInterface::CNetworkInterface()
    : connections_(std::make_unique<CConnectMgr>(
          tudpEvents_,
          [this](const ConnKey& key, ByteSpan datagram) { sockets_->SendDatagram(key, datagram); })),
      sockets_(std::make_unique<CThreadMgr>(socketEvents_, *connections_)) {}

CNetworkInterface::~CNetworkInterface() {
    Uninit();
}

void CNetworkInterface::Init() {
    connections_->Start();
}

void CNetworkInterface::Uninit() {
    // The queues are cleared last, so that events pushed while the two managers were stopping are
    // dropped as well.
    sockets_->StopAll();
    connections_->Stop();
    socketEvents_.Clear();
    tudpEvents_.Clear();
}

std::optional<ConnId> CNetworkInterface::CreateTcpListen(std::uint16_t port) {
    return sockets_->CreateTcpListen(port);
}

std::optional<ConnId> CNetworkInterface::CreateTcpConnect(Endpoint remote) {
    return sockets_->CreateTcpConnect(remote);
}

std::optional<ConnId> CNetworkInterface::CreateUdp(Endpoint remote, UdpUse use) {
    return sockets_->CreateUdp(remote, use);
}

bool CNetworkInterface::StartSock(ConnId id) {
    return sockets_->StartSock(id);
}

void CNetworkInterface::Admit(ConnId id) {
    sockets_->Admit(id);
}

std::uint32_t CNetworkInterface::SilentFor(ConnId id) {
    return sockets_->SilentFor(id);
}

bool CNetworkInterface::CloseSock(ConnId id) {
    return sockets_->CloseSock(id);
}

int CNetworkInterface::Send(ConnId id, ByteSpan head, ByteSpan body) {
    return sockets_->Send(id, head, body);
}

std::size_t CNetworkInterface::UnsentBytes(ConnId id) {
    return sockets_->UnsentBytes(id);
}

CTudpInterface& CNetworkInterface::Tudp() {
    return *connections_;
}

int CNetworkInterface::PendingConnectCount() const {
    return sockets_->PendingConnectCount();
}

CNetworkInterface& GetNetworkInterface() {
    static CNetworkInterface network;
    return network;
}

}  // namespace vantrel

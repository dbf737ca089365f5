/*
 * Turns the address of a peer or of a BitTorrent tracker into a mapped connection and starts its
 * connect. Listed peers are first checked for being this server, being connected already and
 * meeting the half-open limit. Then OpenAndMap opens and maps the socket, the peer is added and
 * Start begins the connect. That order must stay, because the handlers of the peer wire find a
 * session through the mapping and the peer.
 */
#include "server/msg/peer_connector.h"

#include <thread>

#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

// The value of the setting "protocol" that chooses the HTTP tunnel.
constexpr std::uint8_t kTunnelProtocol = 2;
// Besides 0, the NAT type of a peer that asks to be connected over TCP.
constexpr std::uint8_t kNatTypeTcpOnly = 2;
constexpr std::chrono::milliseconds kHalfOpenPause{130};

bool UsesTunnel() {
    return Settings().protocol == kTunnelProtocol;
}

// The callers compare the address part of this id with those of the peers they have, which is how
// a second connection to the same peer is noticed.
PeerId MakePseudoId(const PeerAddressPair& addresses) {
    return MakePeerId(UsesTunnel() ? "0057" : "0058", addresses);
}

// With tcp_udp set the listed type no longer counts: even a listed 0 becomes kNatTypeOpen before
// the transport is chosen.
std::uint8_t EffectiveNatType(std::uint8_t listed) {
    return Settings().tcp_udp ? kNatTypeOpen : listed;
}

TransportKind TransportFor(std::uint8_t natType) {
    return natType == 0 ? TRANSPORT_TCP : TRANSPORT_TUDP;
}

}  // namespace

void PeerConnector::ConnectTaskPeer(const InfoHash& hash, Endpoint remote, const PeerAddressPair& addresses,
                                    std::uint8_t natType) const {
    natType = EffectiveNatType(natType);
    const TransportKind transport = TransportFor(natType);
    const DispatcherKind overTcp = UsesTunnel() ? DISPATCH_ZELK_HTTP : DISPATCH_ZELK;
    const Attempt attempt{hash,    remote,    MakePseudoId(addresses),
                          natType, transport, transport == TRANSPORT_TCP ? overTcp : DISPATCH_BT};
    // The half-open test comes last because it sleeps when the limit is reached; an attempt that
    // the other tests rule out must not hold up the thread.
    if (!IsThisServer(remote) && !context_.tasks.FindPeerIf(hash, AddressPartOf(attempt.id)) &&
        !IsAtHalfOpenLimit(attempt)) {
        OpenForTask(attempt);
    }
}

void PeerConnector::ConnectChannelPeer(const InfoHash& channel, Endpoint remote,
                                       const PeerAddressPair& addresses, std::uint8_t natType) const {
    ChannelLink& channels = *context_.links.channels;
    natType = EffectiveNatType(natType);
    const Attempt attempt{channel,       remote, MakePseudoId(addresses), natType, TransportFor(natType),
                          DISPATCH_TARVO};
    if (IsThisServer(remote) || channels.HasPeerWithIdAddress(channel, AddressPartOf(attempt.id))) {
        return;
    }
    if (IsAtHalfOpenLimit(attempt)) {
        LogMessage(LOG_HLEV, "%s", Gbk("达到最大允许客户限制!!!\n").c_str());
        return;
    }
    const auto conn = OpenAndMap(channel, remote, attempt.transport);
    // If adding the peer or starting the connect fails, both undo steps run, so RemovePeer is also
    // called for a peer that was not added.
    if (conn && !(channels.AddOutgoingPeer(channel, *conn, natType, attempt.transport, attempt.id) &&
                  Start(attempt, *conn))) {
        channels.RemovePeer(channel, *conn);
        context_.hub.CloseConnection(*conn);
    }
}

void PeerConnector::ConnectBack(const ts2np::ConnectPeer& request) const {
    // The id and type are used as the peer sent them: tcp_udp, the tunnel setting and the
    // half-open pause play no part here. A type other than 0, 2 or kNatTypeOpen opens nothing.
    if (request.natType == 0 || request.natType == kNatTypeTcpOnly) {
        OpenForTask(
            {request.hash, request.address, request.id, request.natType, TRANSPORT_TCP, DISPATCH_ZELK});
    } else if (request.natType == kNatTypeOpen) {
        OpenForTask(
            {request.hash, request.address, request.id, request.natType, TRANSPORT_TUDP, DISPATCH_BT});
    }
}

std::optional<ConnKey> PeerConnector::ConnectBtTracker(const InfoHash& hash, Endpoint remote,
                                                       TransportKind transport) const {
    const auto conn = OpenAndMap(hash, remote, transport);
    if (conn &&
        !(transport == TRANSPORT_UDP ? context_.dispatch.ConnectUdp(DISPATCH_BT_UDP_TRACKER, *conn)
                                     : context_.dispatch.ConnectTcp(DISPATCH_BT_HTTP_TRACKER, *conn))) {
        context_.hub.CloseConnection(*conn);
    }
    return conn;
}

bool PeerConnector::IsThisServer(Endpoint remote) const {
    return remote.port == kPeerPort && (remote.address == State().localAddress.load() ||
                                        remote.address == context_.tracker.GetPublicIp());
}

// Some versions of Windows hold back every further connect, of all programs, while too many are under way.
bool PeerConnector::IsAtHalfOpenLimit(const Attempt& attempt) const {
    const std::int64_t limit = State().halfOpenLimit;
    // Only TCP connects are held back, and a limit of 0 means none. With a limit of 10, ten
    // pending connects already stop the next attempt.
    if (attempt.transport != TRANSPORT_TCP || limit == 0 || context_.dispatch.PendingConnectCount() < limit) {
        return false;
    }
    // This blocks the calling thread, and the count is not read again afterwards: the caller gives
    // the attempt up.
    std::this_thread::sleep_for(kHalfOpenPause);
    return true;
}

std::optional<ConnKey> PeerConnector::OpenAndMap(const InfoHash& hash, Endpoint remote,
                                                 TransportKind transport) const {
    const auto conn = context_.dispatch.OpenSocket(transport, remote);
    // The mapping failed, so the socket is closed at the dispatcher; once it is mapped, the
    // callers close it through the hub instead.
    if (conn && !context_.hub.AddConnection(*conn, hash)) {
        context_.dispatch.CloseConnection(*conn);
        return std::nullopt;
    }
    return conn;
}

void PeerConnector::OpenForTask(const Attempt& attempt) const {
    const PeerOrigin origin{.outgoing = true, .natType = attempt.natType, .transport = attempt.transport};
    const auto conn = OpenAndMap(attempt.hash, attempt.remote, attempt.transport);
    if (conn && !(context_.tasks.AddPeer(attempt.hash, *conn, origin, attempt.id) && Start(attempt, *conn))) {
        context_.tasks.RemovePeer(attempt.hash, *conn);
        context_.hub.CloseConnection(*conn);
    }
}

bool PeerConnector::Start(const Attempt& attempt, const ConnKey& conn) const {
    if (attempt.transport == TRANSPORT_TCP) {
        return context_.dispatch.ConnectTcp(attempt.dispatcher, conn);
    }
    // Whatever is not TCP is taken for TUDP here, so an Attempt must not carry TRANSPORT_UDP.
    return context_.dispatch.ConnectTudp(attempt.dispatcher, conn, attempt.natType, attempt.hash,
                                         context_.tracker);
}

}  // namespace vantrel

#include "server/msg/dispatch_mgr.h"

#include "server/util/settings.h"
#include "server/util/spare_buffers.h"

namespace vantrel {
namespace {

// Enough for the tunnel's head, which is the longest.
constexpr std::size_t kRoomForFraming = 256;

}  // namespace

bool CDispatchMgr::Start() {
    network_.Init();
    return ListenPeerPort();
}

void CDispatchMgr::Stop() {
    network_.Uninit();
    table_.Clear();
}

bool CDispatchMgr::ListenPeerPort() {
    const auto listener = network_.CreateTcpListen(kPeerPort);
    return listener && network_.StartSock(*listener);
}

std::optional<ConnKey> CDispatchMgr::OpenSocket(TransportKind transport, Endpoint remote) {
    const UdpUse use = transport == TRANSPORT_TUDP ? UdpUse::Reliable : UdpUse::Plain;
    const auto id =
        transport == TRANSPORT_TCP ? network_.CreateTcpConnect(remote) : network_.CreateUdp(remote, use);
    return id ? std::optional(ConnKey{remote, *id}) : std::nullopt;
}

bool CDispatchMgr::Connect(DispatcherKind kind, const ConnKey& key, TransportKind transport) {
    return table_.AddConnection(key, transport, kind) && network_.StartSock(key.id);
}

bool CDispatchMgr::ConnectTcp(DispatcherKind kind, const ConnKey& key) {
    return Connect(kind, key, TRANSPORT_TCP);
}

bool CDispatchMgr::ConnectUdp(DispatcherKind kind, const ConnKey& key) {
    return Connect(kind, key, TRANSPORT_UDP);
}

bool CDispatchMgr::ConnectTudp(DispatcherKind kind, const ConnKey& key, std::uint8_t peerNatType,
                               const InfoHash& hash, INatTracker& tracker) {
    return network_.Tudp().ConnectNat(key, peerNatType, hash, tracker) && Connect(kind, key, TRANSPORT_TUDP);
}

void CDispatchMgr::AdmitConnection(const ConnKey& key) {
    if (const auto entry = table_.Find(key)) {
        entry->Admit();
        if (entry->Transport() == TRANSPORT_TCP) {
            network_.Admit(key.id);
        }
    }
}

bool CDispatchMgr::CloseConnection(const ConnKey& key) {
    // The keys of web sources have ids below those of all sockets, so they close nothing here.
    network_.Tudp().Close(key);
    network_.CloseSock(key.id);
    const auto entry = table_.RemoveConnection(key);
    return entry && entry->Kind() != DISPATCH_NONE;
}

bool CDispatchMgr::Send(const ConnKey& key, ByteSpan head, ByteSpan body) {
    const auto entry = table_.Find(key);
    const auto wire = entry ? GetDispatcher(entry->Kind()).Frame(key.remote, head, body) : std::nullopt;
    return wire && Transmit(key, entry->Transport(), wire->head, wire->rest);
}

bool CDispatchMgr::SendBatch(const ConnKey& key, std::span<const OutgoingMessage> messages) {
    const auto entry = table_.Find(key);
    if (!entry) {
        return false;
    }
    std::size_t size = 0;
    for (const OutgoingMessage& message : messages) {
        size += kRoomForFraming + message.body.size();
    }
    Bytes joined = TakeEmptyBuffer(size);
    ByteSpan last;
    for (const OutgoingMessage& message : messages) {
        const auto wire = GetDispatcher(entry->Kind()).Frame(key.remote, message.head, message.body);
        if (!wire) {
            return false;
        }
        AppendBytes(joined, std::exchange(last, wire->rest));
        AppendBytes(joined, wire->head);
    }
    const bool sent = Transmit(key, entry->Transport(), joined, last);
    RecycleBuffer(std::move(joined));
    return sent;
}

bool CDispatchMgr::Transmit(const ConnKey& key, TransportKind transport, ByteSpan head, ByteSpan rest) {
    if (transport == TRANSPORT_TUDP) {
        return network_.Tudp().Send(key, ByteBuffer().Append(head).Append(rest).View()) > 0;
    }
    return network_.Send(key.id, head, rest) > 0;
}

std::size_t CDispatchMgr::UnsentBytes(const ConnKey& key) {
    const auto entry = table_.Find(key);
    const bool reliableUdp = entry && entry->Transport() == TRANSPORT_TUDP;
    return reliableUdp ? network_.Tudp().UnsentBytes(key) : network_.UnsentBytes(key.id);
}

void CDispatchMgr::Poll(const MessageHandler& handle) {
    Feed(network_.PopEvents(), TRANSPORT_TCP, handle);
    Feed(network_.Tudp().PollEvents(), TRANSPORT_TUDP, handle);
}

void CDispatchMgr::Feed(std::vector<SockEventFragment> events, TransportKind transport,
                        const MessageHandler& handle) {
    pool_.BeginBatch();
    for (SockEventFragment& event : events) {
        if (event.kind == SOCK_EVENT_ACCEPTED) {
            table_.AddConnection(event.key, transport, DISPATCH_NONE);
        } else if (const auto entry = table_.Find(event.key)) {
            // A connection is admitted by the handler that takes its handshake, not by its framing:
            // the first bytes of a greeting cost a stranger nothing.
            entry->OnEvent(std::move(event), pool_, handle);
            table_.GiveWay(pool_, handle);
        }
    }
}

CDispatchMgrInterface& GetDispatchMgr() {
    static CDispatchMgr manager(GetNetworkInterface());
    return manager;
}

}  // namespace vantrel

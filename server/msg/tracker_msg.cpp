#include "server/msg/tracker_msg.h"

#include <algorithm>

#include "common/text.h"
#include "common/wire.h"

namespace vantrel {
namespace {

constexpr std::string_view kProductTag = "ZELK";
constexpr std::size_t kMaxListed = 255;
// Trackers expect exactly these bytes where the node's capacity stands.
constexpr std::uint32_t kCapacityField = 0x0003684F;
constexpr std::size_t kMaxHostNameSize = 200;

constexpr std::uint8_t kSettledMarker = 100;
constexpr std::size_t kSkippedBlockSize = 8;
constexpr std::uint8_t kMaxPeersPerList = 99;
constexpr std::uint8_t kTryLocalAddressBit = 0x10;

ByteBuffer Start(TrackerMsgType type) {
    ByteBuffer out;
    out.AppendU32(0).AppendU8(type);
    return out;
}

ByteBuffer Start(TrackerMsgType type, const SessionId& session) {
    return std::move(Start(type).Append(session));
}

// Unlike that of a peer frame, the length counts itself.
Bytes Finish(ByteBuffer& out) {
    out.SetU32(0, static_cast<std::uint32_t>(out.Size()));
    return out.Release();
}

// A socket address without its padding; the family is not looked at.
Endpoint ReadSocketAddress(WireReader& in) {
    in.Skip(2);
    const std::uint16_t port = in.U16();
    return {in.Address(), port};
}

ts2np::LoginAck ReadLoginAck(WireReader& in) {
    const ts2np::LoginAck ack{in.Array<sizeof(SessionId)>(), in.U32(), ReadSocketAddress(in)};
    in.Skip(8);
    return ack;
}

ts2np::ResourceAck ReadResourceAck(WireReader& in, TrackerMsgType request) {
    return {request, in.Array<sizeof(ResourceId)>(), in.U8()};
}

ts2np::ListedPeer ReadListedPeer(WireReader& in) {
    ts2np::ListedPeer peer{.natType = in.U8(), .tryLocalAddress = (in.U8() & kTryLocalAddressBit) != 0};
    in.Skip(2);
    peer.addresses = {ReadSocketAddress(in), ReadSocketAddress(in)};
    return peer;
}

ts2np::TaskLimits::Entry ReadTaskLimit(WireReader& in) {
    const ts2np::TaskLimits::Entry entry{in.Hash(), in.U16()};
    in.Skip(2);
    return entry;
}

// Takes the reader by value: a list that is cut short does not fail its message.
template <typename Entry>
std::vector<Entry> ReadWholeEntries(WireReader in, std::size_t count, Entry (*read)(WireReader&)) {
    std::vector<Entry> entries;
    while (entries.size() < count) {
        const Entry entry = read(in);
        if (!in.Ok()) {
            break;
        }
        entries.push_back(entry);
    }
    return entries;
}

ts2np::PeerList ReadPeerList(WireReader& in) {
    ts2np::PeerList list{.hash = in.Hash()};
    const std::uint8_t blocks = in.U8();
    list.settled = blocks == kSettledMarker;
    if (list.settled) {
        return list;
    }
    in.Skip(blocks < kSettledMarker ? blocks * kSkippedBlockSize : 0);
    if (const std::uint8_t count = in.U8(); count <= kMaxPeersPerList) {
        list.peers = ReadWholeEntries(in, count, ReadListedPeer);
    }
    return list;
}

ts2np::TaskLimits ReadTaskLimits(WireReader& in) {
    const std::uint8_t count = in.U8();
    return {ReadWholeEntries(in, count, ReadTaskLimit)};
}

ts2np::ConnectPeer ReadConnectPeer(WireReader& in) {
    PeerId id{in.Array<sizeof(PeerId)>()};
    std::ranges::copy(AsBytes(kProductTag), id.bytes.begin());
    WireReader fields(id.bytes);
    fields.Skip(7);
    return {.id = id, .natType = fields.U8(), .address = {fields.Address(), fields.U16()}, .hash = in.Hash()};
}

ts2np::Control ReadControl(WireReader& in) {
    const SessionId session = in.Array<sizeof(SessionId)>();
    const bool isCommand = AsText(in.Take(3)) == "cmd";
    const bool flag = in.U8() != 0;
    return {session, isCommand ? std::optional(flag) : std::nullopt};
}

TrackerMsg ReadBody(std::uint8_t type, WireReader& in) {
    switch (type) {
        case TS2NP_LOGIN_ACK:
            return ReadLoginAck(in);
        case TS2NP_ANNOUNCE_ACK:
            return ReadResourceAck(in, NP2TS_ANNOUNCE);
        case TS2NP_WITHDRAW_ACK:
            return ReadResourceAck(in, NP2TS_WITHDRAW);
        case TS2NP_TEST_ACK:
            ReadResourceAck(in, NP2TS_TEST);
            return ts2np::Ignored{};
        case TS2NP_PEER_LIST:
            return ReadPeerList(in);
        case TS2NP_TASK_LIMITS:
            return ReadTaskLimits(in);
        case TS2NP_ERROR:
            return ts2np::Error{in.U16(), in.U8() != 0};
        case TS2NP_CONNECT_PEER:
            return ReadConnectPeer(in);
        case TS2NP_RESERVED:
            return ts2np::Ignored{};
        case TS2NP_CONTROL:
            return ReadControl(in);
        default:
            return ts2np::Unknown{type};
    }
}

}  // namespace

PeerId MakePeerId(std::string_view version, const PeerAddressPair& addresses) {
    ByteBuffer out;
    out.AppendText(kProductTag).AppendText(version);
    for (const Endpoint& endpoint : {addresses.outside, addresses.local}) {
        out.AppendAddress(endpoint.address).AppendU16(endpoint.port);
    }
    return PeerId{WireReader(out.View()).Array<sizeof(PeerId)>()};
}

PeerId MakeClientId(std::uint8_t natType, const PeerAddressPair& addresses) {
    // The 6 tells peers that this node takes requests of 64 KiB.
    const std::array<char, 4> version{1, 3, 6, static_cast<char>(natType)};
    return MakePeerId({version.data(), version.size()}, addresses);
}

ResourceId ResourceIdOf(const InfoHash& hash) {
    return WireReader(hash.bytes).Array<sizeof(ResourceId)>();
}

Bytes MakeLogin(const Login& login) {
    const auto check = static_cast<std::uint8_t>((37 * login.nonce + 11) % 251);
    const auto addresses = login.localAddresses.first(std::min(login.localAddresses.size(), kMaxListed));
    ByteBuffer out = Start(NP2TS_LOGIN);
    out.AppendU8(login.nonce).AppendU8(check).AppendU8(login.natType).AppendU32(kCapacityField);
    out.AppendU16(login.localPort).AppendU8(static_cast<std::uint8_t>(addresses.size()));
    for (const Ipv4Address address : addresses) {
        out.AppendAddress(address);
    }
    const std::string_view domain = login.domain.empty() ? "no-domain-info" : login.domain;
    return Finish(out.AppendU32(0).AppendU32(static_cast<std::uint32_t>(domain.size())).AppendText(domain));
}

Bytes MakeLogout(const SessionId& session) {
    return Finish(Start(NP2TS_LOGOUT).Append(session));
}

Bytes MakeKeepAlive(const SessionId& session) {
    return Finish(Start(NP2TS_KEEPALIVE).Append(session));
}

Bytes MakeAnnounce(const SessionId& session, const InfoHash& hash) {
    return Finish(Start(NP2TS_ANNOUNCE, session).AppendHash(hash).AppendU8(0).AppendU8(1));
}

Bytes MakeWithdraw(const SessionId& session, const InfoHash& hash) {
    return Finish(Start(NP2TS_WITHDRAW, session).AppendHash(hash));
}

Bytes MakeTest(const SessionId& session, std::uint32_t counter) {
    ByteBuffer out = Start(NP2TS_TEST, session);
    out.AppendU32(counter).AppendU8(1).AppendText("0aaaaaaaaabbbbbbbbbb");
    return Finish(out.AppendU32Le(0).AppendU32Le(1));
}

Bytes MakeTrackRequest(const SessionId& session, const InfoHash& hash, std::uint8_t natType, bool first) {
    ByteBuffer out = Start(NP2TS_TRACK_REQUEST, session);
    return Finish(out.AppendHash(hash).AppendU8(1).AppendU32(0xFFFFFFFF).AppendU8(natType).AppendU8(first));
}

Bytes MakeAnnounceList(const SessionId& session, std::span<const InfoHash> hashes) {
    hashes = hashes.first(std::min(hashes.size(), kMaxListed));
    ByteBuffer out = Start(NP2TS_ANNOUNCE_LIST, session);
    out.AppendU8(static_cast<std::uint8_t>(hashes.size()));
    for (const InfoHash& hash : hashes) {
        out.AppendHash(hash);
    }
    return Finish(out);
}

Bytes MakeStunRequest(Endpoint peer, const PeerId& clientId, const InfoHash& hash) {
    ByteBuffer out = Start(NP2TS_STUN);
    return Finish(
        out.AppendAddress(peer.address).AppendU16(peer.port).Append(clientId.bytes).AppendHash(hash));
}

Bytes MakeHostInfo(const SessionId& session, const HostInfo& info) {
    ByteBuffer out = Start(NP2TS_HOST_INFO, session);
    out.AppendU8(info.systemMajor).AppendU8(info.systemMinor).AppendText(info.macAddress).AppendText("|");
    out.AppendText(CutTo(info.hostName, kMaxHostNameSize)).AppendText("|").AppendCString(info.promoterId);
    return Finish(out);
}

std::optional<std::string> DescribeTrackerError(std::uint16_t code) {
    static constexpr std::pair<TrackerErrorCode, const char*> kTexts[] = {
        {ERR_PROTOCOL_FORMAT, "ERR_PROTOCOL_FORMAT error! "},
        {ERR_AUTHORIZATION, "ERR_AUTHORIZATION error! "},
        {ERR_INTERNAL, "ERR_INTERNAL error! "},
        {ERR_LOW_VERSION, "ERR_LOW_VERSION error! "},
        {ERR_NO_SUCH_PEER, "ERR_NO_SUCH_PEER error! "},
        {ERR_NO_SUCH_RES, "ERR_NO_SUCH_RES error! "},
        {ERR_CHECK_BYTES, "ERR_CHECK_BYTES error!"},
        {ERR_FILE_DOWNLOAD_AUTHENTIC_FAIL, "ERR_FILE_DOWNLOAD_AUTHENTIC_FAIL! "},
    };
    for (const auto& [known, text] : kTexts) {
        if (known == code) {
            return Format("TS2NP Error Code:%d , TS sent %s\n", code, text);
        }
    }
    return std::nullopt;
}

std::optional<TrackerMsg> ParseTrackerMsg(ByteSpan datagram) {
    WireReader in(datagram);
    const std::uint32_t length = in.U32();
    const std::uint8_t type = in.U8();
    TrackerMsg message = ReadBody(type, in);
    if (!in.Ok() || length != datagram.size()) {
        return std::nullopt;
    }
    return message;
}

}  // namespace vantrel

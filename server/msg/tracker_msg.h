// The datagrams of the central tracker's protocol (docs/formats/tracker.md): building what the server
// sends and parsing what it receives. Any thread may call these.
#pragma once

#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "server/msg/tracker_interface.h"

namespace vantrel {

inline constexpr std::uint16_t kDefaultTrackerPort = 2888;

using SessionId = std::array<std::byte, 8>;

// A node as the tracker sees it and as it sees itself. The last twelve bytes of its peer id say the same.
struct PeerAddressPair {
    Endpoint outside;
    Endpoint local;
};

// "ZELK", the four bytes of `version`, and the addresses.
PeerId MakePeerId(std::string_view version, const PeerAddressPair& addresses);
PeerId MakeClientId(std::uint8_t natType, const PeerAddressPair& addresses);

ResourceId ResourceIdOf(const InfoHash& hash);

struct Login {
    std::uint8_t nonce = 1;  // 1 to 250
    std::uint8_t natType = 0;
    std::uint16_t localPort = 0;
    std::span<const Ipv4Address> localAddresses;
    std::string_view domain;
};

struct HostInfo {
    std::uint8_t systemMajor = 0;
    std::uint8_t systemMinor = 0;
    std::string macAddress;
    std::string hostName;
    std::string promoterId;
};

Bytes MakeLogin(const Login& login);
Bytes MakeLogout(const SessionId& session);
Bytes MakeKeepAlive(const SessionId& session);
Bytes MakeAnnounce(const SessionId& session, const InfoHash& hash);
Bytes MakeWithdraw(const SessionId& session, const InfoHash& hash);
Bytes MakeTest(const SessionId& session, std::uint32_t counter);
Bytes MakeTrackRequest(const SessionId& session, const InfoHash& hash, std::uint8_t natType, bool first);
// Of the first 255 hashes.
Bytes MakeAnnounceList(const SessionId& session, std::span<const InfoHash> hashes);
Bytes MakeStunRequest(Endpoint peer, const PeerId& clientId, const InfoHash& hash);
Bytes MakeHostInfo(const SessionId& session, const HostInfo& info);

enum TrackerErrorCode : std::uint16_t {
    ERR_PROTOCOL_FORMAT = 0,
    ERR_AUTHORIZATION = 1,
    ERR_INTERNAL = 2,
    ERR_LOW_VERSION = 1000,
    ERR_NO_SUCH_PEER = 1001,
    ERR_NO_SUCH_RES = 1002,
    ERR_CHECK_BYTES = 1003,
    ERR_FILE_DOWNLOAD_AUTHENTIC_FAIL = 1004,
};

// The log line of an error; nothing for a code that has no name.
std::optional<std::string> DescribeTrackerError(std::uint16_t code);

namespace ts2np {

struct LoginAck {
    SessionId session;
    std::uint32_t keepAliveSeconds;
    Endpoint publicAddress;
};

struct ResourceAck {
    TrackerMsgType request;  // an announce or a withdrawal
    ResourceId id;
    std::uint8_t status;
};

struct ListedPeer {
    std::uint8_t natType = 0;
    bool tryLocalAddress = false;
    PeerAddressPair addresses;
};

struct PeerList {
    InfoHash hash;
    // The tracker does not look after this hash, and need not be asked again.
    bool settled = false;
    std::vector<ListedPeer> peers;
};

struct TaskLimits {
    struct Entry {
        InfoHash hash;
        std::uint16_t allowance;
    };
    std::vector<Entry> entries;
};

struct Error {
    std::uint16_t code;
    bool loginAgain;
};

struct ConnectPeer {
    PeerId id;
    std::uint8_t natType;
    Endpoint address;
    InfoHash hash;
};

struct Control {
    SessionId session;
    std::optional<bool> redirectFlag;
};

// A type that is known and means nothing to this server.
struct Ignored {};

struct Unknown {
    std::uint8_t type;
};

}  // namespace ts2np

using TrackerMsg =
    std::variant<ts2np::LoginAck, ts2np::ResourceAck, ts2np::PeerList, ts2np::TaskLimits, ts2np::Error,
                 ts2np::ConnectPeer, ts2np::Control, ts2np::Ignored, ts2np::Unknown>;

inline constexpr std::size_t kTrackerTypeOffset = 4;

// Nothing when the length field is wrong or a fixed field is missing. Of a list, the entries that are
// wholly there.
std::optional<TrackerMsg> ParseTrackerMsg(ByteSpan datagram);

}  // namespace vantrel

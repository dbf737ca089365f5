// The client of the central tracker as the rest of the server sees it. It logs in, stays logged in,
// and repeats each request until it is answered.
//
// Any thread may call it, before Start too, and with locks of its own held: it never calls back.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "common/url.h"
#include "platform/event.h"
#include "server/net/tudp_interface.h"
#include "server/util/conn_key.h"

namespace vantrel {

enum TrackerMsgType : std::uint8_t {
    NP2TS_LOGIN = 0,
    NP2TS_LOGOUT = 1,
    NP2TS_KEEPALIVE = 2,
    NP2TS_ANNOUNCE = 3,
    NP2TS_WITHDRAW = 4,
    NP2TS_TEST = 5,
    NP2TS_TRACK_REQUEST = 6,
    NP2TS_ANNOUNCE_LIST = 7,
    NP2TS_STUN = 10,
    NP2TS_HOST_INFO = 11,
    TS2NP_LOGIN_ACK = 100,
    TS2NP_ANNOUNCE_ACK = 103,
    TS2NP_WITHDRAW_ACK = 104,
    TS2NP_TEST_ACK = 105,
    TS2NP_PEER_LIST = 106,
    TS2NP_TASK_LIMITS = 107,
    TS2NP_ERROR = 110,
    TS2NP_CONNECT_PEER = 111,
    // What the client makes of the acknowledgement of a login that it was forced into.
    TS2NP_RELOGIN_ACK = 113,
    TS2NP_RESERVED = 114,
    TS2NP_CONTROL = 115,
};

// The tracker's answers name a resource by the first four bytes of its hash.
using ResourceId = std::array<std::byte, 4>;

struct AnnouncedResource {
    InfoHash hash;
    std::uint8_t status = 0;  // of the tracker's last answer
    bool flag = false;
};

class CTrackerInterface : public INatTracker {
public:
    // Names are looked up on the client's own thread, and again before each login while that fails.
    virtual void SetMasterServer(const HostAndPort& server) = 0;
    virtual void SetStunServer(const HostAndPort& server) = 0;

    virtual bool Start() = 0;
    // Logs out.
    virtual void Stop() = 0;

    // An announce, a withdrawal, a track request or an announce list; other types do nothing.
    virtual void PostResourceRequest(const InfoHash& hash, TrackerMsgType type, bool flag) = 0;
    virtual std::optional<AnnouncedResource> FindResource(const ResourceId& id) const = 0;

    // The datagrams received, oldest first, for the hub. The event is set when one arrives.
    virtual platform::Event& GetMsgEvent() = 0;
    virtual std::optional<Bytes> PopMsg() = 0;

    // This server's peer id: random until the first login, then made of its addresses.
    virtual PeerId GetClientId() const = 0;
    // As the tracker saw it at the last login.
    virtual Ipv4Address GetPublicIp() const = 0;
    // The tracker has asked that players be redirected without the advertisement address.
    virtual bool IsRedirectFlagSet() const = 0;
};

CTrackerInterface& GetTrackerMgr();

}  // namespace vantrel

// The session with the central tracker: login and its back-off, keep-alives, and the requests that
// are repeated until they are answered. It has neither a socket nor a thread; CTrackerMgr gives it both.
//
// OnDatagram, OnRound and ResendNext belong to the receive thread; any thread may call the rest. One
// lock guards everything. It is held while a datagram is sent, and never while a name is resolved.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "server/msg/tracker_msg.h"
#include "server/net/dns_cache.h"

namespace vantrel {

// What the client needs of the machine.
class TrackerNetwork {
public:
    virtual ~TrackerNetwork() = default;
    // False when the socket has failed.
    virtual bool SendTo(ByteSpan datagram, Endpoint remote) = 0;
    // Has the socket replaced soon, by the receive thread.
    virtual void RequestRebind() = 0;
    virtual std::uint16_t LocalPort() const = 0;
    // These two may block.
    virtual std::optional<Ipv4Address> ResolveHost(const std::string& host) = 0;
    virtual std::vector<Ipv4Address> OwnAddresses() = 0;
    // Never blocks: a name that is not known yet is resolved elsewhere, to be asked about again.
    virtual DnsAnswer LookUp(const std::string& host) = 0;
};

class CSClient {
public:
    explicit CSClient(TrackerNetwork& network);

    void SetMasterServer(const HostAndPort& server);
    void SetStunServer(const HostAndPort& server);
    void SetDomain(std::string_view domain);

    // True when the datagram was queued for the hub.
    bool OnDatagram(Ipv4Address sender, ByteSpan datagram);
    // The timed work, to be called about once a second. It may begin a sweep of the pending requests.
    void OnRound();
    // Sends the sweep's next request. True when the sweep goes on, which it should after a short pause.
    bool ResendNext();
    // Logs out for good.
    void Stop();
    // The rounds see to the login by themselves. Login may block while names are looked up.
    void Login();
    void Logout();

    void PostResourceRequest(const InfoHash& hash, TrackerMsgType type, bool flag);
    void SendStunRequest(Endpoint peer, const InfoHash& hash);
    // Takes no message; it only has the next round begin a sweep.
    void AddMsg();

    // Single datagrams, which are not repeated. Nothing is sent while logged out.
    void SendAnnounce(const InfoHash& hash);
    void SendWithdraw(const InfoHash& hash);
    void SendTrackRequest(const InfoHash& hash, bool first);
    void SendAnnounceList(std::span<const InfoHash> hashes);
    void SendKeepAlive();
    void SendTest();

    std::optional<Bytes> PopMsg();
    std::optional<AnnouncedResource> FindResource(const ResourceId& id) const;
    PeerId GetClientId() const;
    Ipv4Address GetPublicIp() const;
    // Nothing while its name is unresolved.
    std::optional<Ipv4Address> GetMasterIp() const;
    std::uint16_t GetLocalPort() const { return network_.LocalPort(); }
    bool IsLoggedIn() const { return IsInSession(); }
    bool IsRedirectFlagSet() const { return redirectFlag_; }

private:
    struct Server {
        HostAndPort name;
        std::optional<Ipv4Address> address;
    };
    struct PendingRequest {
        InfoHash hash;
        int sendCount = 0;
        platform::Tick lastSent = 0;
    };
    using RequestKey = std::pair<TrackerMsgType, ResourceId>;
    struct Sweep {
        RequestKey last{};
        int sent = 0;
    };

    // These two take the lock themselves; the others are called with it held.
    void Resolve(Server& server);
    void ReportHost();
    void LookUpStun();

    void On(const ts2np::LoginAck& ack);
    void On(const ts2np::ResourceAck& ack);
    void On(const ts2np::PeerList& list);
    void On(const ts2np::TaskLimits& limits);
    void On(const ts2np::Error& error);
    void On(const ts2np::Control& control);
    void On(const ts2np::Unknown& unknown);
    void On(const ts2np::ConnectPeer&) {}
    void On(const ts2np::Ignored&) {}

    void ForceNewLogin(bool logOut);
    bool TakeLoginTurn();
    void EndSession();
    void ForgetResources();
    void KeepAlive();
    void DropPending(TrackerMsgType type, const InfoHash& hash);
    void SendRequest(TrackerMsgType type, const InfoHash& hash, bool flag);
    void SendInSession(const Bytes& datagram);
    void Send(const Bytes& datagram);

    TrackerNetwork& network_;
    mutable std::mutex mutex_;
    Server master_;
    Server stun_;
    std::string domain_;

    // Where the session stands. While logged out a login goes when it is due; its acknowledgement
    // logs in. After a forced new login the acknowledgement reaches the hub as a re-login, whatever
    // happens in between. The tracker can end all logins, also during a session, which is then the
    // last one. Next decides every move:
    //
    //   from                  event                                                    to
    //   Due                   LoginSent: a round sends the login                       Waiting
    //   Waiting               LoginSent, after the back-off                            Waiting
    //   Due, Waiting          Acknowledged                                             In
    //   In                    Forced: a bad message, error 1 or 2 (after a logout)     ReloginDue
    //   Due                   Forced                                                   ReloginDue
    //   Waiting               Forced: the tracker refused the login, left to back-off  ReloginWaiting
    //   ReloginDue            LoginSent                                                ReloginWaiting
    //   ReloginWaiting        LoginSent, after the back-off                            ReloginWaiting
    //   Relogin...            Acknowledged, reported as TS2NP_RELOGIN_ACK              In
    //   In                    Lost: Logout, an error that asks for a login, a failed   Waiting
    //                         send
    //   In                    Refused: error 0 or 1000                                 LastIn
    //   Due, Waiting          Refused                                                  Disabled
    //   Relogin...            Refused                                                  ReloginDisabled
    //   Disabled              Acknowledged (a late one)                                LastIn
    //   ReloginDisabled       Acknowledged, reported as TS2NP_RELOGIN_ACK              LastIn
    //   LastIn                Lost                                                     Disabled
    //   LastIn, Disabled      Forced                                                   ReloginDisabled
    //
    // Stop is Refused, then Lost after a logout. Any other event leaves the state as it is.
    enum class SessionState : std::uint8_t {
        Due,
        Waiting,
        ReloginDue,
        ReloginWaiting,
        In,
        LastIn,
        Disabled,
        ReloginDisabled,
    };
    enum class SessionEvent : std::uint8_t { LoginSent, Acknowledged, Forced, Lost, Refused };

    static SessionState Next(SessionState from, SessionEvent event);
    static bool IsReloginPending(SessionState state);
    static bool IsLoginAllowed(SessionState state);
    // The state before the move.
    SessionState Move(SessionEvent event);

    bool IsInSession() const {
        const SessionState state = state_;
        return state == SessionState::In || state == SessionState::LastIn;
    }

    std::atomic<SessionState> state_ = SessionState::Due;
    std::atomic<bool> redirectFlag_ = false;
    std::uint32_t loginWaitSeconds_;
    platform::Tick lastLogin_ = 0;

    SessionId session_{};
    PeerId clientId_;
    Endpoint publicAddress_;
    std::uint32_t keepAliveSeconds_;
    platform::Tick lastSend_ = 0;
    std::uint32_t testCounter_ = 0;

    int roundsUntilSweep_;
    int roundsUntilKeepAlive_;
    std::optional<Sweep> sweep_;
    std::map<RequestKey, PendingRequest> pending_;
    // Of hashes that share their first four bytes, answers can only ever mean the first.
    std::map<ResourceId, AnnouncedResource> announced_;
    std::deque<Bytes> receiveQueue_;
};

// The one behind GetTrackerMgr, for the operations that the rest of the server has no use for so far.
CSClient& GetTrackerClient();

}  // namespace vantrel

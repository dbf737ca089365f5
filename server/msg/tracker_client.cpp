#include "server/msg/tracker_client.h"

#include <algorithm>

#include "common/built_in.h"
#include "common/random.h"
#include "platform/host.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kLoginWaitStepSeconds = 5;
constexpr std::uint32_t kMaxLoginWaitSeconds = 30;
constexpr std::uint32_t kDefaultKeepAliveSeconds = 600;
constexpr std::uint32_t kResendIntervalMs = 10'000;
constexpr int kRoundsPerSweep = 4;
constexpr int kRoundsPerKeepAlive = 11;
constexpr int kResendsPerSweep = 100;
// A request that was repeated so often suggests a tracker in trouble, and ends the sweep.
constexpr int kResendsInARow = 5;
// With so many requests unanswered, the withdrawal of a hash that was never announced is not repeated.
constexpr std::size_t kCrowdedPendingTable = 1024;
constexpr std::size_t kMaxQueuedMessages = 3000;
constexpr std::size_t kMaxDomainSize = 99;
constexpr Ipv4Address kBroadcast{255, 255, 255, 255};

bool HasPassed(std::uint32_t seconds, platform::Tick since) {
    return platform::MillisecondsSince(since) > std::uint64_t{seconds} * 1000;
}

std::uint8_t NatType() {
    return static_cast<std::uint8_t>(State().natType);
}

PeerId RandomClientId() {
    constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    PeerId id;
    for (std::byte& byte : id.bytes) {
        byte = static_cast<std::byte>(kAlphabet[RandomBetween(0, kAlphabet.size() - 1)]);
    }
    return id;
}

HostInfo DescribeHost() {
    const platform::WindowsVersion version = platform::GetWindowsVersion();
    const auto mac = platform::GetMacAddress();
    return {.systemMajor = static_cast<std::uint8_t>(version.major),
            .systemMinor = static_cast<std::uint8_t>(version.minor),
            .macAddress = mac ? ToHex(std::as_bytes(std::span(*mac))) : "BAD_MAC_ID__",
            .hostName = platform::LocalHostName(),
            .promoterId = Settings().promoterId.Get()};
}

}  // namespace

CSClient::CSClient(TrackerNetwork& network)
    : network_(network),
      master_{{std::string(built_in::kMasterHost), kDefaultTrackerPort}},
      stun_{{std::string(built_in::kStunHost), kDefaultTrackerPort}},
      loginWaitSeconds_(kLoginWaitStepSeconds),
      clientId_(RandomClientId()),
      keepAliveSeconds_(kDefaultKeepAliveSeconds),
      roundsUntilSweep_(kRoundsPerSweep),
      roundsUntilKeepAlive_(kRoundsPerKeepAlive) {}

void CSClient::SetMasterServer(const HostAndPort& server) {
    const std::lock_guard lock(mutex_);
    master_ = {server};
}

void CSClient::SetStunServer(const HostAndPort& server) {
    const std::lock_guard lock(mutex_);
    stun_ = {server};
}

void CSClient::SetDomain(std::string_view domain) {
    const std::lock_guard lock(mutex_);
    domain_ = CutTo(domain, kMaxDomainSize);
}

bool CSClient::OnDatagram(Ipv4Address sender, ByteSpan datagram) {
    std::unique_lock lock(mutex_);
    const bool trusted = sender == master_.address || sender == stun_.address;
    const auto message = trusted ? ParseTrackerMsg(datagram) : std::nullopt;
    if (!message) {
        return false;
    }
    const SessionState before = state_;
    std::visit([this](const auto& body) { On(body); }, *message);

    const bool isLoginAck = std::holds_alternative<ts2np::LoginAck>(*message);
    Bytes& queued = receiveQueue_.emplace_back(ToBytes(datagram));
    if (isLoginAck && IsReloginPending(before)) {
        queued[kTrackerTypeOffset] = std::byte{TS2NP_RELOGIN_ACK};
    }
    if (receiveQueue_.size() > kMaxQueuedMessages) {
        receiveQueue_.clear();
    }
    lock.unlock();

    if (isLoginAck && Settings().isFirstRun.exchange(false)) {
        ReportHost();
    }
    return true;
}

void CSClient::On(const ts2np::LoginAck& ack) {
    session_ = ack.session;
    keepAliveSeconds_ = ack.keepAliveSeconds;
    publicAddress_ = ack.publicAddress;

    const Endpoint local{State().localAddress, GetLocalPort()};
    if (!Settings().tcp_udp && publicAddress_ == local) {
        State().natType = 0;
        LogMessage(LOG_TRACE, "Tracker CSClient::OnLoginAck()  OutIP = SubnetIp, [NAT_TYPE]:%d \n", 0);
    } else {
        LogMessage(LOG_TRACE, "Tracker CSClient::OnLoginAck()  [NAT_TYPE]:%d \n", NatType());
    }
    clientId_ = MakeClientId(NatType(), {publicAddress_, local});

    Move(SessionEvent::Acknowledged);
    loginWaitSeconds_ = kLoginWaitStepSeconds;
    // What was posted while logged out need not wait any longer.
    roundsUntilSweep_ = 1;
}

void CSClient::On(const ts2np::ResourceAck& ack) {
    pending_.erase({ack.request, ack.id});
    if (const auto found = announced_.find(ack.id); found != announced_.end()) {
        found->second.status = ack.status;
    }
}

void CSClient::On(const ts2np::PeerList& list) {
    DropPending(NP2TS_TRACK_REQUEST, list.hash);
}

void CSClient::On(const ts2np::TaskLimits& limits) {
    for (const auto& entry : limits.entries) {
        pending_.erase({NP2TS_ANNOUNCE_LIST, ResourceIdOf(entry.hash)});
    }
}

void CSClient::On(const ts2np::Error& error) {
    const auto text = DescribeTrackerError(error.code);
    if (text) {
        LogMessage(LOG_ERROR, "%s", text->c_str());
    }
    if (error.code == ERR_PROTOCOL_FORMAT || error.code == ERR_LOW_VERSION) {
        Move(SessionEvent::Refused);
    }
    // An error that asks for a login has ended the session already, so there is nobody to log out.
    if (error.code == ERR_AUTHORIZATION || error.code == ERR_INTERNAL) {
        ForceNewLogin(!error.loginAgain);
    } else if (error.loginAgain || !text) {
        Move(SessionEvent::Lost);
    }
}

void CSClient::On(const ts2np::Control& control) {
    session_ = control.session;
    if (control.redirectFlag) {
        redirectFlag_ = *control.redirectFlag;
    }
}

void CSClient::On(const ts2np::Unknown&) {
    LogMessage(LOG_INFO, "RECV-MSG :  UNKNOWN \n");
    ForceNewLogin(true);
}

void CSClient::ForceNewLogin(bool logOut) {
    const SessionState from = Move(SessionEvent::Forced);
    if (logOut && (from == SessionState::In || from == SessionState::LastIn)) {
        Send(MakeLogout(session_));
        ForgetResources();
    }
}

CSClient::SessionState CSClient::Next(SessionState from, SessionEvent event) {
    using enum SessionState;
    switch (event) {
        case SessionEvent::LoginSent:
            return from == Due ? Waiting : from == ReloginDue ? ReloginWaiting : from;
        case SessionEvent::Acknowledged:
            return from == LastIn || from == Disabled || from == ReloginDisabled ? LastIn : In;
        case SessionEvent::Forced:
            switch (from) {
                case In:
                case Due:
                    return ReloginDue;
                case Waiting:
                    return ReloginWaiting;
                case LastIn:
                case Disabled:
                    return ReloginDisabled;
                default:
                    return from;
            }
        case SessionEvent::Lost:
            return from == In ? Waiting : from == LastIn ? Disabled : from;
        case SessionEvent::Refused:
            switch (from) {
                case In:
                    return LastIn;
                case Due:
                case Waiting:
                    return Disabled;
                case ReloginDue:
                case ReloginWaiting:
                    return ReloginDisabled;
                default:
                    return from;
            }
    }
    return from;
}

bool CSClient::IsReloginPending(SessionState state) {
    return state == SessionState::ReloginDue || state == SessionState::ReloginWaiting ||
           state == SessionState::ReloginDisabled;
}

bool CSClient::IsLoginAllowed(SessionState state) {
    return state == SessionState::Due || state == SessionState::Waiting ||
           state == SessionState::ReloginDue || state == SessionState::ReloginWaiting;
}

CSClient::SessionState CSClient::Move(SessionEvent event) {
    const SessionState from = state_;
    state_ = Next(from, event);
    return from;
}

void CSClient::OnRound() {
    std::unique_lock lock(mutex_);
    if (--roundsUntilSweep_ == 0) {
        roundsUntilSweep_ = kRoundsPerSweep;
        sweep_ = Sweep{};
    }
    if (--roundsUntilKeepAlive_ == 0) {
        roundsUntilKeepAlive_ = kRoundsPerKeepAlive;
        KeepAlive();
    }
    const bool login = TakeLoginTurn();
    // Hole-punching requests need the STUN server's address during the session, which a login
    // would not ask for again.
    if (IsInSession()) {
        LookUpStun();
    }
    lock.unlock();
    if (login) {
        Login();
    }
}

bool CSClient::TakeLoginTurn() {
    const SessionState state = state_;
    const bool due = state == SessionState::Due || state == SessionState::ReloginDue ||
                     (IsLoginAllowed(state) && HasPassed(loginWaitSeconds_, lastLogin_));
    if (!due) {
        return false;
    }
    Move(SessionEvent::LoginSent);
    loginWaitSeconds_ = std::min(loginWaitSeconds_ + kLoginWaitStepSeconds, kMaxLoginWaitSeconds);
    lastLogin_ = platform::TickCount();
    return true;
}

void CSClient::Login() {
    Resolve(master_);
    const std::vector<Ipv4Address> addresses = network_.OwnAddresses();

    const std::lock_guard lock(mutex_);
    LookUpStun();
    if (!addresses.empty() && IsLoginAllowed(state_)) {
        Send(MakeLogin({.nonce = static_cast<std::uint8_t>(RandomBetween(1, 250)),
                        .natType = NatType(),
                        .localPort = GetLocalPort(),
                        .localAddresses = addresses,
                        .domain = domain_}));
    }
}

void CSClient::Resolve(Server& server) {
    std::unique_lock lock(mutex_);
    if (server.address) {
        return;
    }
    const std::string host = server.name.host;
    lock.unlock();
    const auto address = network_.ResolveHost(host);
    lock.lock();
    if (server.name.host == host && address != kBroadcast) {
        server.address = address;
    }
}

// The resolver may hang for many seconds over a name, which must not hold up the tracker's messages;
// the STUN server is needed only once a peer is to be reached across its NAT.
void CSClient::LookUpStun() {
    if (stun_.address) {
        return;
    }
    if (const auto literal = Ipv4Address::Parse(stun_.name.host)) {
        if (*literal != kBroadcast) {
            stun_.address = literal;
        }
        return;
    }
    const DnsAnswer answer = network_.LookUp(stun_.name.host);
    if (answer.status == DnsStatus::Resolved) {
        stun_.address = answer.address;
    }
}

void CSClient::ReportHost() {
    const HostInfo info = DescribeHost();
    const std::lock_guard lock(mutex_);
    SendInSession(MakeHostInfo(session_, info));
}

void CSClient::KeepAlive() {
    if (HasPassed(keepAliveSeconds_, lastSend_)) {
        // Twice, since nothing acknowledges it.
        SendInSession(MakeKeepAlive(session_));
        SendInSession(MakeKeepAlive(session_));
    }
}

void CSClient::Stop() {
    const std::lock_guard lock(mutex_);
    Move(SessionEvent::Refused);
    EndSession();
}

void CSClient::Logout() {
    const std::lock_guard lock(mutex_);
    EndSession();
}

void CSClient::EndSession() {
    if (IsInSession()) {
        Send(MakeLogout(session_));
        Move(SessionEvent::Lost);
        ForgetResources();
    }
}

void CSClient::ForgetResources() {
    announced_.clear();
    pending_.clear();
}

void CSClient::PostResourceRequest(const InfoHash& hash, TrackerMsgType type, bool flag) {
    const ResourceId id = ResourceIdOf(hash);
    const std::lock_guard lock(mutex_);
    // A sweep goes by type, and would repeat a request after the one that undoes it.
    if (type == NP2TS_ANNOUNCE) {
        DropPending(NP2TS_WITHDRAW, hash);
        announced_.try_emplace(id, AnnouncedResource{.hash = hash, .flag = flag});
    } else if (type == NP2TS_WITHDRAW) {
        DropPending(NP2TS_ANNOUNCE, hash);
        DropPending(NP2TS_TRACK_REQUEST, hash);
    } else if (type != NP2TS_TRACK_REQUEST && type != NP2TS_ANNOUNCE_LIST) {
        return;
    }
    SendRequest(type, hash, flag);
    // Anybody can have live channels opened and withdrawn without end, also while no tracker answers.
    if (type == NP2TS_WITHDRAW && pending_.size() >= kCrowdedPendingTable && !announced_.contains(id)) {
        return;
    }
    pending_.try_emplace({type, id}, PendingRequest{.hash = hash});
    loginWaitSeconds_ = kLoginWaitStepSeconds;
    roundsUntilSweep_ = 1;
}

void CSClient::DropPending(TrackerMsgType type, const InfoHash& hash) {
    const auto found = pending_.find({type, ResourceIdOf(hash)});
    if (found != pending_.end() && found->second.hash == hash) {
        pending_.erase(found);
    }
}

void CSClient::AddMsg() {
    LogMessage(LOG_ERROR, "Call CSClient::AddMsg() ,but this function Do nothing. \n");
    const std::lock_guard lock(mutex_);
    roundsUntilSweep_ = 1;
}

bool CSClient::ResendNext() {
    const std::lock_guard lock(mutex_);
    const auto sweep = std::exchange(sweep_, std::nullopt);
    if (!sweep || !IsInSession()) {
        return false;
    }
    const auto due = std::find_if(pending_.upper_bound(sweep->last), pending_.end(), [](const auto& entry) {
        const PendingRequest& request = entry.second;
        return request.sendCount == 0 || platform::MillisecondsSince(request.lastSent) >= kResendIntervalMs;
    });
    if (due == pending_.end()) {
        return false;
    }
    auto& [key, request] = *due;
    SendRequest(key.first, request.hash, false);
    request.lastSent = platform::TickCount();
    request.sendCount = (request.sendCount + 1) % kResendsInARow;
    if (request.sendCount != 0 && sweep->sent + 1 < kResendsPerSweep) {
        sweep_ = Sweep{key, sweep->sent + 1};
    }
    return sweep_.has_value();
}

void CSClient::SendRequest(TrackerMsgType type, const InfoHash& hash, bool flag) {
    if (type == NP2TS_ANNOUNCE) {
        SendInSession(MakeAnnounce(session_, hash));
    } else if (type == NP2TS_WITHDRAW) {
        SendInSession(MakeWithdraw(session_, hash));
    } else if (type == NP2TS_TRACK_REQUEST) {
        SendInSession(MakeTrackRequest(session_, hash, NatType(), flag));
    } else {
        SendInSession(MakeAnnounceList(session_, {&hash, 1}));
    }
}

void CSClient::SendAnnounce(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    SendRequest(NP2TS_ANNOUNCE, hash, false);
}

void CSClient::SendWithdraw(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    SendRequest(NP2TS_WITHDRAW, hash, false);
}

void CSClient::SendTrackRequest(const InfoHash& hash, bool first) {
    const std::lock_guard lock(mutex_);
    SendRequest(NP2TS_TRACK_REQUEST, hash, first);
}

void CSClient::SendAnnounceList(std::span<const InfoHash> hashes) {
    const std::lock_guard lock(mutex_);
    if (!hashes.empty()) {
        SendInSession(MakeAnnounceList(session_, hashes));
    }
}

void CSClient::SendKeepAlive() {
    const std::lock_guard lock(mutex_);
    SendInSession(MakeKeepAlive(session_));
}

void CSClient::SendTest() {
    const std::lock_guard lock(mutex_);
    SendInSession(MakeTest(session_, ++testCounter_));
}

void CSClient::SendStunRequest(Endpoint peer, const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    if (stun_.address) {
        network_.SendTo(MakeStunRequest(peer, clientId_, hash), {*stun_.address, stun_.name.port});
    }
}

void CSClient::SendInSession(const Bytes& datagram) {
    if (IsInSession()) {
        Send(datagram);
    }
}

void CSClient::Send(const Bytes& datagram) {
    if (!master_.address) {
        return;
    }
    lastSend_ = platform::TickCount();
    if (!network_.SendTo(datagram, {*master_.address, master_.name.port})) {
        LogMessage(LOG_ERROR,
                   " SOCKET_ERROR WSAGetLastError:%d  when call sendto(), try rebind UDP socket.\n ",
                   platform::LastErrorCode());
        network_.RequestRebind();
        Move(SessionEvent::Lost);
        loginWaitSeconds_ = kLoginWaitStepSeconds;
    }
}

std::optional<Bytes> CSClient::PopMsg() {
    const std::lock_guard lock(mutex_);
    if (receiveQueue_.empty()) {
        return std::nullopt;
    }
    Bytes oldest = std::move(receiveQueue_.front());
    receiveQueue_.pop_front();
    return oldest;
}

std::optional<AnnouncedResource> CSClient::FindResource(const ResourceId& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = announced_.find(id);
    return found == announced_.end() ? std::nullopt : std::optional(found->second);
}

PeerId CSClient::GetClientId() const {
    const std::lock_guard lock(mutex_);
    return clientId_;
}

std::optional<Ipv4Address> CSClient::GetMasterIp() const {
    const std::lock_guard lock(mutex_);
    return master_.address;
}

Ipv4Address CSClient::GetPublicIp() const {
    const std::lock_guard lock(mutex_);
    return publicAddress_.address;
}

}  // namespace vantrel

// The tracker client's socket and its receive thread.

#include <thread>

#include "platform/host.h"
#include "platform/poller.h"
#include "platform/process.h"
#include "server/msg/tracker_client.h"
#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kRoundTime = 1000ms;
constexpr auto kResendPause = 20ms;
constexpr int kPortsTried = 1000;
constexpr unsigned kFirstSystemWithBroadcast = 6;
constexpr std::size_t kMaxDatagramSize = 16500;
// So that a flood cannot keep the timed work from running.
constexpr int kMaxDatagramsPerRound = 2000;

// Only the receive thread replaces the socket, under the send lock, so that thread reads it without.
class TrackerSocket final : public TrackerNetwork {
public:
    bool SendTo(ByteSpan datagram, Endpoint remote) override {
        const std::lock_guard lock(sendMutex_);
        return socket_ && !socket_.SendTo(datagram, remote).Ended();
    }
    void RequestRebind() override { rebindWanted_ = true; }
    std::uint16_t LocalPort() const override { return port_; }
    std::optional<Ipv4Address> ResolveHost(const std::string& host) override {
        return platform::Resolve(host);
    }
    std::vector<Ipv4Address> OwnAddresses() override {
        return platform::ResolveAll(platform::LocalHostName());
    }
    DnsAnswer LookUp(const std::string& host) override { return GetDNSCache().Lookup(host); }

    // False while there is no socket.
    bool EnsureBound() {
        if (rebindWanted_.exchange(false) || !socket_) {
            const std::lock_guard lock(sendMutex_);
            socket_.Close();
            socket_ = Bind();
        }
        return static_cast<bool>(socket_);
    }

    void Close() {
        const std::lock_guard lock(sendMutex_);
        socket_.Close();
    }

    const platform::Socket& Get() const { return socket_; }

private:
    platform::Socket Bind() {
        platform::Socket socket = platform::Socket::Udp();
        if (!socket) {
            LogMessage(LOG_ERROR, "Tracker-Net Client Creating UDP socket Error:%d \n",
                       platform::LastErrorCode());
            return {};
        }
        if (platform::GetWindowsVersion().major >= kFirstSystemWithBroadcast) {
            socket.AllowBroadcast();
        }
        for (std::uint16_t port = kPeerPort; port < kPeerPort + kPortsTried; ++port) {
            if (socket.Bind({.port = port}) == platform::BindResult::Ok) {
                LogMessage(LOG_HLEV, "Tracker-Net Client Bind UDP socket at port %d. \n", port);
                port_ = port;
                return socket;
            }
            LogMessage(LOG_HLEV, "Tracker-Net Client try Bind UDP socket at port %d. Failed \n", port);
        }
        return {};
    }

    std::mutex sendMutex_;
    platform::Socket socket_;
    std::atomic<std::uint16_t> port_ = kPeerPort;
    std::atomic<bool> rebindWanted_ = false;
};

class CTrackerMgr final : public CTrackerInterface {
public:
    ~CTrackerMgr() override { Stop(); }

    void SetMasterServer(const HostAndPort& server) override { client_.SetMasterServer(server); }
    void SetStunServer(const HostAndPort& server) override { client_.SetStunServer(server); }

    bool Start() override {
        if (!running_.exchange(true)) {
            try {
                thread_ = std::thread(&CTrackerMgr::RecvThread, this);
            } catch (const std::system_error& error) {
                LogMessage(LOG_ERROR, "The tracker client's thread could not be made (%s).\n", error.what());
                running_ = false;
            }
        }
        return running_;
    }

    void Stop() override {
        if (running_.exchange(false)) {
            poller_.Wake();
            thread_.join();
            client_.Stop();
            socket_.Close();
        }
    }

    void PostResourceRequest(const InfoHash& hash, TrackerMsgType type, bool flag) override {
        client_.PostResourceRequest(hash, type, flag);
    }
    void SendStunRequest(Endpoint peer, const InfoHash& hash) override {
        client_.SendStunRequest(peer, hash);
    }
    std::optional<AnnouncedResource> FindResource(const ResourceId& id) const override {
        return client_.FindResource(id);
    }

    platform::Event& GetMsgEvent() override { return msgEvent_; }
    std::optional<Bytes> PopMsg() override { return client_.PopMsg(); }

    bool IsLoggedIn() const override { return client_.IsLoggedIn(); }
    PeerId GetClientId() const override { return client_.GetClientId(); }
    Ipv4Address GetPublicIp() const override { return client_.GetPublicIp(); }
    bool IsRedirectFlagSet() const override { return client_.IsRedirectFlagSet(); }

    CSClient& Client() { return client_; }

private:
    void RecvThread() {
        // Without any port at the start, the server runs without the tracker.
        if (!socket_.EnsureBound()) {
            return;
        }
        while (running_) {
            if (socket_.EnsureBound()) {
                client_.OnRound();
                Sweep();
            }
            Receive(kRoundTime);
        }
    }

    // The answers are read during the pauses.
    void Sweep() {
        while (running_ && client_.ResendNext()) {
            const auto next = std::chrono::steady_clock::now() + kResendPause;
            for (auto left = kResendPause; running_ && left > 0ms;) {
                Receive(left);
                left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            }
        }
    }

    // Waits at most so long for a datagram, and takes all that are there.
    void Receive(std::chrono::milliseconds timeout) {
        platform::PollItem item{.socket = &socket_.Get()};
        if (!poller_.Wait({&item, 1}, timeout)) {
            std::this_thread::sleep_for(timeout);
        }
        for (int taken = 0; item.readable && taken < kMaxDatagramsPerRound; ++taken) {
            Endpoint sender;
            const platform::Transfer received = socket_.Get().ReceiveFrom(buffer_, sender);
            if (!received.Ok()) {
                break;
            }
            if (client_.OnDatagram(sender.address, ByteSpan(buffer_).first(received.count))) {
                msgEvent_.Set();
            }
        }
    }

    TrackerSocket socket_;
    CSClient client_{socket_};
    platform::Poller poller_;
    platform::Event msgEvent_;
    Bytes buffer_ = Bytes(kMaxDatagramSize);
    std::atomic<bool> running_ = false;
    std::thread thread_;
};

CTrackerMgr& TheManager() {
    static CTrackerMgr manager;
    return manager;
}

}  // namespace

CTrackerInterface& GetTrackerMgr() {
    return TheManager();
}

CSClient& GetTrackerClient() {
    return TheManager().Client();
}

}  // namespace vantrel

// The reliable UDP transport: its connections, and the timer that drives them while there are any.
//
// Any thread may call it. The map's lock is released before a connection's lock is taken.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "server/net/tudp_connection.h"
#include "server/net/tudp_interface.h"

namespace vantrel {

class CConnectMgr final : public CTudpInterface {
public:
    using DatagramSender = std::function<void(const ConnKey& key, ByteSpan datagram)>;

    enum class Ticking { OwnThread, ByCaller };

    CConnectMgr(CFragmentPool& events, DatagramSender send, EarlySegments::Limits early = {})
        : events_(events), send_(std::move(send)), early_(std::make_shared<EarlySegments>(early)) {}
    ~CConnectMgr() override { Stop(); }

    void Start(Ticking ticking = Ticking::OwnThread);
    // Forgets the connections without telling their peers.
    void Stop();
    // One pass of the timer.
    void Tick();

    bool Connect(const ConnKey& key) override;
    bool ConnectNat(const ConnKey& key, int peerNatType, const InfoHash& hash, INatTracker& tracker) override;
    bool Close(const ConnKey& key) override;
    void OnDatagram(const ConnKey& key, ByteSpan datagram) override;
    int Send(const ConnKey& key, ByteSpan data) override;
    std::size_t UnsentBytes(const ConnKey& key) override;
    std::vector<SockEventFragment> PollEvents() override { return events_.PopAll(); }

private:
    RefPtr<CConnection> Find(const ConnKey& key);
    // Null when the transport is stopped or the key is in use.
    RefPtr<CConnection> Create(const ConnKey& key);
    void TimerThread();

    CFragmentPool& events_;
    const DatagramSender send_;
    // The early segments of all the connections.
    const std::shared_ptr<EarlySegments> early_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<ConnKey, RefPtr<CConnection>> connections_;
    bool running_ = false;
    std::thread timer_;
};

}  // namespace vantrel

// The message hub: five threads that carry peer frames, tracker messages, disk completions, timed work
// and queued transfers to their handlers (msg_pool_threads.cpp), and the operations by which the rest
// of the server steers them (msg_pool.cpp).
//
// Any thread may call it. The hub has no lock of its own: each of its parts guards itself, and none
// holds its lock while it calls another.
#pragma once

#include <array>
#include <thread>

#include "server/msg/limit_layer.h"
#include "server/msg/pacing.h"
#include "server/msg/peer_wire.h"
#include "server/msg/tracker_handlers.h"
#include "server/net/io_manager.h"

namespace vantrel {

class CMsgPool final : public CMsgPoolInterface, private ITaskHub {
public:
    // Becomes the hub of `tasks` for as long as it lives. What it holds to send counts in `sendBudget`.
    CMsgPool(CDispatchMgrInterface& dispatch, CTrackerInterface& tracker, CTaskMgr& tasks, IIoInterface& disk,
             CDNSCache& dns, SendBudget& sendBudget = GetSendBudget());
    ~CMsgPool() override;

    HubLinks& Links() override { return links_; }
    void Start() override;
    void Stop() override;

    void PauseTask(const InfoHash& hash) override;
    void ResumeTask(const InfoHash& hash) override;
    void CloseTask(const InfoHash& hash) override;
    void PauseAllTasks() override;
    void ResumeAllTasks() override;
    void AnnounceTask(const InfoHash& hash) override;
    void WithdrawTask(const InfoHash& hash) override;

    void AddMasterSource(const InfoHash& hash) override;
    void AddChannelSource(const InfoHash& channel) override;
    void AddTrackerUrl(const InfoHash& hash, std::string_view url) override;
    void AddPeerAddressSource(const InfoHash& hash, std::string_view dottedAddress) override;
    std::optional<std::string> GetSourceUrl(const ConnKey& conn) override {
        return sources_.GetSourceUrl(conn);
    }

    // The task or channel that a connection is mapped to has taken its handshake.
    bool AddConnection(const ConnKey& conn, const InfoHash& hash) override;
    void RemoveConnection(const ConnKey& conn) override;
    std::optional<InfoHash> GetConnectionHash(const ConnKey& conn) override {
        return connections_.HashOf(conn);
    }
    void CloseConnection(const ConnKey& conn) override;
    bool SendToPeer(const ConnKey& conn, ByteSpan message) override;
    bool IsBacklogged(const ConnKey& conn) override;
    std::int64_t SendRoom(const ConnKey& conn) override;
    bool IsAddressFarPastAllowance(const ConnKey& conn) override;
    std::size_t UnsentBytes(const ConnKey& conn) override;
    // What all connections hold to send together.
    std::int64_t HeldForSending() const { return sendBudget_.HeldBytes(); }

    bool HasUploadLimit(const InfoHash& hash) override;
    bool HasDownloadLimit(const InfoHash& hash) override;
    void PushUpload(const InfoHash& hash, const DataPoolRecord& request) override;
    bool PushDownload(const InfoHash& hash, const DataPoolRecord& request) override;
    void WakeNetworkData() override { networkDataWork_.Set(); }

    void CountDownloaded(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) override;
    void CountUploaded(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) override;
    std::uint32_t GetDownloadSpeed() const override { return pacing_.download.Speed(); }
    std::uint32_t GetUploadSpeed() const override { return pacing_.upload.Speed(); }
    std::uint64_t GetTotalDownloaded() const override { return pacing_.download.Total(); }
    std::uint64_t GetTotalUploaded() const override { return pacing_.upload.Total(); }
    std::uint32_t GetDownloadLimit() const override { return pacing_.download.Limit(); }
    std::uint32_t GetUploadLimit() const override { return pacing_.upload.Limit(); }
    void SetDownloadBlockSize(std::uint32_t bytes) override { pacing_.download.SetBlockSize(bytes); }
    void SetUploadBlockSize(std::uint32_t bytes) override { pacing_.upload.SetBlockSize(bytes); }

    // One step of each thread. A test takes them itself instead of starting the hub.
    void RouteMessage(const DataPoolRecord& record);
    void RouteTrackerMessage(ByteSpan datagram);
    bool TakeCompletedIo();
    void GlobalWorkTick();
    // True while something queued becomes due by time alone, so that the thread must look again soon.
    bool TransferQueued();

private:
    struct Chore {
        std::uint32_t periodMs;
        void (CMsgPool::*work)();
        platform::Tick lastDone = platform::TickCount();
    };

    void ReportProgress(const InfoHash& hash, bool complete) override;
    void RequestMoreBlocks(const ConnKey& conn) override { peerWire_.RequestMoreBlocks(conn); }
    void DropConnection(const ConnKey& conn) override { CloseConnection(conn); }

    static void OnDownloadSampleExpired(const SpeedSample& sample);
    static void OnUploadSampleExpired(const SpeedSample& sample);

    void P2PRoutine();
    void TrackerMsgPumping();
    void IoOptRoutine();
    void GlobalWorkRoutine();
    void NetWorkDataTrans();

    void RetireSpeedSamples();
    void ServiceSourcesAndLimits();
    void RefreshLimits();
    void GiveBackMemory();
    void KeepUpTasks();
    void RestoreDownloadSlot();
    void RefreshCacheSources();

    HubLinks links_;
    SendBudget& sendBudget_;
    ConnectionMap connections_;
    const HubContext context_;
    IIoInterface& disk_;

    GlobalPacing pacing_;
    CMsgLimitLayer queues_{context_};
    SourceList sources_;
    CMsgHandle peerWire_{context_};
    CTrackHandle trackerHandlers_{context_, sources_};

    std::array<Chore, 6> chores_{{
        {800, &CMsgPool::RetireSpeedSamples},
        {2'000, &CMsgPool::ServiceSourcesAndLimits},
        {5'000, &CMsgPool::GiveBackMemory},
        {10'000, &CMsgPool::KeepUpTasks},
        {60'000, &CMsgPool::RestoreDownloadSlot},
        {1'800'000, &CMsgPool::RefreshCacheSources},
    }};
    // maxDownTaskSameTime as it was configured.
    std::int32_t downloadSlots_;

    std::atomic<bool> stopped_ = true;
    platform::Event stopRequest_{platform::Event::Mode::ManualReset};
    platform::Event networkDataWork_;
    std::vector<std::thread> threads_;
};

}  // namespace vantrel

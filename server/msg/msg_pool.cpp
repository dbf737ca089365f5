#include "server/msg/msg_pool.h"

#include "common/built_in.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

// Speed samples carry a plain function, which finds its hub here.
std::atomic<CMsgPool*> currentHub = nullptr;

}  // namespace

CMsgPool::CMsgPool(CDispatchMgrInterface& dispatch, CTrackerInterface& tracker, CTaskMgr& tasks,
                   IIoInterface& disk, CDNSCache& dns, SendBudget& sendBudget)
    : sendBudget_(sendBudget),
      connections_(sendBudget),
      context_{*this, connections_, links_, dispatch, tracker, tasks},
      disk_(disk),
      sources_(context_, dns),
      downloadSlots_(Settings().maxDownTaskSameTime) {
    tasks.SetHub(this);
    currentHub = this;
}

CMsgPool::~CMsgPool() {
    Stop();
    currentHub = nullptr;
    context_.tasks.SetHub(nullptr);
}

void CMsgPool::PauseTask(const InfoHash& hash) {
    if (links_.agent != nullptr) {
        links_.agent->RemoveTask(hash);
    }
}

// The requests that the task queued before its pause may go now.
void CMsgPool::ResumeTask(const InfoHash& hash) {
    WakeNetworkData();
    for (const ConnKey& conn : connections_.ConnectionsOf(hash)) {
        RequestMoreBlocks(conn);
    }
    sources_.ResetTaskSources(hash);
}

void CMsgPool::CloseTask(const InfoHash& hash) {
    for (const ConnKey& conn : connections_.RemoveAllOf(hash)) {
        context_.dispatch.CloseConnection(conn);
    }
    // Its queued requests are dropped.
    WakeNetworkData();
    sources_.RemoveTaskSources(hash);
    WithdrawTask(hash);
    PauseTask(hash);
}

void CMsgPool::PauseAllTasks() {
    for (const InfoHash& hash : connections_.Hashes()) {
        PauseTask(hash);
    }
}

void CMsgPool::ResumeAllTasks() {
    WakeNetworkData();
    for (const InfoHash& hash : connections_.Hashes()) {
        for (const ConnKey& conn : connections_.ConnectionsOf(hash)) {
            RequestMoreBlocks(conn);
        }
    }
    sources_.ResetAllSources();
}

void CMsgPool::AnnounceTask(const InfoHash& hash) {
    ReportProgress(hash, true);
    context_.tasks.SetProgressReported(hash, true);
}

void CMsgPool::ReportProgress(const InfoHash& hash, bool complete) {
    context_.tracker.PostResourceRequest(hash, NP2TS_ANNOUNCE, complete);
}

void CMsgPool::WithdrawTask(const InfoHash& hash) {
    context_.tracker.PostResourceRequest(hash, NP2TS_WITHDRAW, true);
}

void CMsgPool::AddMasterSource(const InfoHash& hash) {
    sources_.AddSource(hash, SOURCE_MASTER, built_in::kMasterUrl);
}

void CMsgPool::AddChannelSource(const InfoHash& channel) {
    sources_.AddSource(channel, SOURCE_CHANNEL, built_in::kMasterUrl);
}

void CMsgPool::AddTrackerUrl(const InfoHash& hash, std::string_view url) {
    sources_.AddSource(hash, SOURCE_TRACKER_URL, url);
}

void CMsgPool::AddPeerAddressSource(const InfoHash& hash, std::string_view dottedAddress) {
    sources_.AddSource(hash, SOURCE_PEER_ADDRESS, dottedAddress);
}

// Whoever maps a connection has taken its handshake, so a stranger no longer.
bool CMsgPool::AddConnection(const ConnKey& conn, const InfoHash& hash) {
    if (!connections_.Add(conn, hash)) {
        return false;
    }
    context_.dispatch.AdmitConnection(conn);
    return true;
}

// What the peer had queued is dropped.
void CMsgPool::RemoveConnection(const ConnKey& conn) {
    connections_.Remove(conn);
    WakeNetworkData();
}

void CMsgPool::CloseConnection(const ConnKey& conn) {
    context_.dispatch.CloseConnection(conn);
    RemoveConnection(conn);
}

bool CMsgPool::SendToPeer(const ConnKey& conn, ByteSpan message) {
    return context_.dispatch.Send(conn, {}, message);
}

// Past the budget that all connections share, the address that holds the most waits for its own to drain.
bool CMsgPool::IsBacklogged(const ConnKey& conn) {
    const auto unsent = static_cast<std::int64_t>(context_.dispatch.UnsentBytes(conn));
    return connections_.PendingRead(conn) + unsent > kMaxBacklog ||
           sendBudget_.IsOverdrawn(conn.remote.address);
}

std::int64_t CMsgPool::SendRoom(const ConnKey& conn) {
    return sendBudget_.Room(conn.remote.address);
}

bool CMsgPool::IsAddressFarPastAllowance(const ConnKey& conn) {
    return sendBudget_.IsFarPastAllowance(conn.remote.address);
}

std::size_t CMsgPool::UnsentBytes(const ConnKey& conn) {
    return context_.dispatch.UnsentBytes(conn);
}

bool CMsgPool::HasUploadLimit(const InfoHash& hash) {
    // The task's own limit is put in force first, so that it holds under a global one too.
    return context_.tasks.ApplyUploadLimit(hash) || IsUploadLimited();
}

bool CMsgPool::HasDownloadLimit(const InfoHash& hash) {
    return IsDownloadLimited() || context_.tasks.GetDownloadLimit(hash);
}

void CMsgPool::PushUpload(const InfoHash& hash, const DataPoolRecord& request) {
    queues_.PushUpload(hash, request);
    WakeNetworkData();
}

bool CMsgPool::PushDownload(const InfoHash& hash, const DataPoolRecord& request) {
    const bool queued = queues_.PushDownload(hash, request);
    WakeNetworkData();
    return queued;
}

void CMsgPool::CountDownloaded(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    pacing_.download.AddBytes(bytes);
    GetSpeedCounter().Add(hash, conn, bytes, OnDownloadSampleExpired);
}

void CMsgPool::CountUploaded(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    pacing_.upload.AddBytes(bytes);
    GetSpeedCounter().Add(hash, conn, bytes, OnUploadSampleExpired);
}

void CMsgPool::OnDownloadSampleExpired(const SpeedSample& sample) {
    if (CMsgPool* hub = currentHub) {
        hub->pacing_.download.AddBytes(-sample.bytes);
        hub->context_.tasks.AddDownloadedBytes(sample.hash, sample.conn, -sample.bytes);
        if (ChannelLink* channels = hub->links_.channels) {
            channels->AddDownloadBytes(sample.hash, sample.conn, -sample.bytes);
        }
    }
}

void CMsgPool::OnUploadSampleExpired(const SpeedSample& sample) {
    if (CMsgPool* hub = currentHub) {
        hub->pacing_.upload.AddBytes(-sample.bytes);
        hub->context_.tasks.AddUploadedBytes(sample.hash, sample.conn, -sample.bytes);
        if (ChannelLink* channels = hub->links_.channels) {
            channels->AddUploadBytes(sample.hash, sample.conn, -sample.bytes);
        }
    }
}

CMsgPoolInterface& GetMsgPool() {
    static CMsgPool hub(GetDispatchMgr(), GetTrackerMgr(), GetTaskMgr(), GetIomgr(), GetDNSCache());
    return hub;
}

}  // namespace vantrel

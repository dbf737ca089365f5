// The hub's five threads, and the work that each does when it wakes.

#include "platform/memory.h"
#include "server/msg/msg_pool.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "server/util/mem_pool.h"
#include "server/util/settings.h"
#include "server/util/spare_buffers.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxTrackerMessageSize = 1600;
constexpr std::size_t kCompletionsPerBatch = 32;
constexpr std::size_t kBytesPerBatch = 256 << 10;
// How closely the periods of the timed work are kept.
constexpr auto kGlobalWorkPause = 100ms;
// Between two looks at the queues, while something waits in them.
constexpr auto kPacingPause = 1ms;

// Under a global limit each entry needs a turn of its own.
std::size_t EntriesPerPass(const TrafficLane& lane) {
    return lane.Limit() != 0 ? 1 : SIZE_MAX;
}

}  // namespace

void CMsgPool::Start() {
    if (!stopped_.exchange(false)) {
        return;
    }
    stopRequest_.Reset();
    downloadSlots_ = Settings().maxDownTaskSameTime;
    RefreshLimits();
    disk_.Start(context_.tasks);
    for (const auto routine :
         {&CMsgPool::IoOptRoutine, &CMsgPool::NetWorkDataTrans, &CMsgPool::TrackerMsgPumping,
          &CMsgPool::P2PRoutine, &CMsgPool::GlobalWorkRoutine}) {
        threads_.emplace_back(routine, this);
    }
}

void CMsgPool::Stop() {
    if (stopped_.exchange(true)) {
        return;
    }
    for (platform::Event* event : {&stopRequest_, &networkDataWork_, &disk_.GetCompletionEvent(),
                                   &context_.tracker.GetMsgEvent(), &context_.dispatch.WakeEvent()}) {
        event->Set();
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    // Last, so that every piece which was received whole is still written.
    disk_.Stop();
}

void CMsgPool::P2PRoutine() {
    const auto threadId = static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    LogMessage(LOG_HLEV, "===L-O-O-P=== P2P Routine start ..Runing, threadid: %u!\n", threadId);
    const MessageHandler route = [this](const DataPoolRecord& record) { RouteMessage(record); };
    while (!stopped_) {
        context_.dispatch.WakeEvent().Wait();
        context_.dispatch.Poll(route);
    }
    LogMessage(LOG_HLEV, "===L-O-O-P=== P2P Routine exit ..Runing!!!\n");
}

void CMsgPool::RouteMessage(const DataPoolRecord& record) {
    if (record.wire == WIRE_PEER) {
        peerWire_.DispatchPeerWire(record);
    } else if (links_.channels != nullptr) {
        links_.channels->DispatchTarvoWire(record);
    } else {
        CloseConnection(record.key);
    }
}

void CMsgPool::TrackerMsgPumping() {
    LogMessage(LOG_HLEV, "===L-O-O-P=== Tracker Msg Pumping start ..Runing!!!\n");
    while (!stopped_) {
        if (const auto datagram = context_.tracker.PopMsg()) {
            RouteTrackerMessage(*datagram);
        } else {
            context_.tracker.GetMsgEvent().Wait();
        }
    }
    LogMessage(LOG_HLEV, "===L-O-O-P=== Tracker Msg Pumping exit ..Runing!!!\n");
}

void CMsgPool::RouteTrackerMessage(ByteSpan datagram) {
    if (datagram.size() <= kMaxTrackerMessageSize) {
        trackerHandlers_.DispatchTrackerMessage(datagram);
    } else {
        LogMessage(LOG_HLEV, "===L-O-O-P=== Tracker Msg Pumping Get a Big unexpect pagage!!!\n");
    }
}

void CMsgPool::IoOptRoutine() {
    LogMessage(LOG_HLEV, "===L-O-O-P=== IO OPT start ..Runing!!!\n");
    while (!stopped_) {
        if (!TakeCompletedIo()) {
            disk_.GetCompletionEvent().Wait();
        }
    }
}

bool CMsgPool::TakeCompletedIo() {
    std::vector<CompletedIo> batch;
    std::size_t bytes = 0;
    while (batch.size() < kCompletionsPerBatch && bytes < kBytesPerBatch) {
        auto io = context_.tasks.PopCompletedIo();
        if (!io) {
            break;
        }
        bytes += io->data.size();
        batch.push_back(std::move(*io));
    }
    const bool any = !batch.empty();
    peerWire_.OnIoCompleted(std::move(batch));
    return any;
}

void CMsgPool::NetWorkDataTrans() {
    LogMessage(LOG_HLEV, "===L-O-O-P=== NetWork DATA Trans start ..Runing!!!\n");
    while (!stopped_) {
        const bool waitsForTime = TransferQueued();
        const bool hadNotice = links_.agent != nullptr && links_.agent->DispatchNextNotice();
        if (waitsForTime) {
            // Not cut short by new entries: the interval follows a block's size only once that is sent.
            stopRequest_.WaitFor(kPacingPause);
        } else if (!hadNotice) {
            // Nothing queued, or only the requests of paused tasks: a new entry, a task that resumes or
            // goes, and a peer that leaves wake the thread.
            networkDataWork_.Wait();
        }
    }
    LogMessage(LOG_HLEV, "===L-O-O-P=== NetWork DATA Trans exit Runing!!!\n");
}

bool CMsgPool::TransferQueued() {
    bool waitsForTime = false;
    if (pacing_.DownloadMustWait()) {
        waitsForTime = !queues_.IsDownloadQueueEmpty();
    } else {
        for (const LimitQueueEntry& entry : queues_.PopDownload(EntriesPerPass(pacing_.download))) {
            pacing_.download.Advance();
            SendToPeer(entry.conn, entry.message);
        }
        waitsForTime = queues_.DownloadsWaitForTime();
    }
    if (pacing_.upload.MustWait()) {
        waitsForTime |= !queues_.IsUploadQueueEmpty();
    } else {
        for (const LimitQueueEntry& entry : queues_.PopUpload(EntriesPerPass(pacing_.upload))) {
            pacing_.upload.Advance(entry.AnswerBytes());
            if (entry.wire == WIRE_PEER) {
                peerWire_.ServeQueuedRequest(entry.Record());
            } else if (links_.channels != nullptr) {
                links_.channels->ServeQueuedRequest(entry.hash, entry.Record());
            }
        }
        waitsForTime |= queues_.UploadsWaitForTime();
    }
    return waitsForTime;
}

void CMsgPool::GlobalWorkRoutine() {
    LogMessage(LOG_HLEV, "===L-O-O-P=== Global Work/Setting Routine start ..Runing!!!\n");
    while (!stopRequest_.WaitFor(kGlobalWorkPause)) {
        GlobalWorkTick();
    }
    LogMessage(LOG_HLEV, "===L-O-O-P=== Global Work/Setting Routine exit ...Runing!!!\n");
}

void CMsgPool::GlobalWorkTick() {
    for (Chore& chore : chores_) {
        if (platform::MillisecondsSince(chore.lastDone) >= chore.periodMs) {
            (this->*chore.work)();
            chore.lastDone = platform::TickCount();
        }
    }
}

void CMsgPool::RetireSpeedSamples() {
    GetSpeedCounter().RetireExpired();
}

void CMsgPool::ServiceSourcesAndLimits() {
    sources_.ServiceSources();
    if (links_.channels != nullptr) {
        links_.channels->ExpireRequests();
    }
    RefreshLimits();
}

void CMsgPool::RefreshLimits() {
    if (links_.channels != nullptr && links_.channels->GetChannelCount() > 0) {
        pacing_.OverrideForChannels(links_.channels->IsAnyWindowFilling());
    } else {
        pacing_.SetDownloadLimitLevel(Settings().dnLimit);
    }
    // Counting walks all tasks.
    pacing_.UpdateLimits(pacing_.IsUploadAutomatic() ? context_.tasks.CountActiveDownloads() : 0);
}

void CMsgPool::GiveBackMemory() {
    FreeSpareBuffers();
    context_.tasks.GiveBackIdleReadAhead();
    ForgetIdlePeerMemBlocks();
    platform::GiveBackFreePages();
}

void CMsgPool::KeepUpTasks() {
    context_.tasks.PeriodicUpkeep();
}

// A cache node gives up download slots when its disk falls behind.
void CMsgPool::RestoreDownloadSlot() {
    if (Settings().maxDownTaskSameTime < downloadSlots_) {
        ++Settings().maxDownTaskSameTime;
    }
}

void CMsgPool::RefreshCacheSources() {
    if (GetCacheLibrary().IsLoaded()) {
        sources_.ResetAllSources();
    }
}

}  // namespace vantrel

#include "server/msg/peer_wire.h"

#include <map>

#include "server/util/cache_library.h"
#include "server/util/settings.h"
#include "server/util/spare_buffers.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxBlindBitfieldFrameSize = 2048;

// A tiny read takes more memory than its bytes.
std::int64_t CostOfRead(const BlockRun& requests) {
    constexpr std::uint32_t kLeastCost = 1024;
    return std::int64_t{requests.count} * std::max(requests.first.length, kLeastCost);
}

constexpr std::uint32_t kLongestRun = 16;
constexpr std::uint32_t kMostBytesInRun = kLongestRun * kBlockSize;

// A piece is present or missing as a whole, so requests inside one share their fate.
bool Continues(const BlockRun& run, const BlockRange& request, const PieceLayout& layout) {
    const std::uint64_t end = std::uint64_t{run.first.begin} + run.Length() + request.length;
    return request == run.At(run.count) && run.count < kLongestRun &&
           run.Length() + request.length <= kMostBytesInRun && request.index < layout.PieceCount() &&
           end <= layout.SizeOf(request.index);
}

}  // namespace

// A frame whose size, length field included, lies outside the bounds drops the peer. One that may
// be answered each time it comes is refused, with the peer, while too much waits unsent for it.
struct CMsgHandle::Handler {
    std::size_t leastSize;
    std::size_t mostSize;
    void (CMsgHandle::*handle)(const Session&, const DataPoolRecord&);
    Ask ask = Ask::Nothing;
};

const CMsgHandle::Handler* CMsgHandle::FindHandler(const DataPoolRecord& record) {
    // In the order of the ids. Requests are served in turn and never withdrawn, so a cancel does nothing.
    // An unchoke, a have or a rejection can draw requests as often as they come, and so can requests
    // and metainfo requests their answers. Interest and a bitfield are answered once, a metainfo only
    // the first time, and a piece only once it completes a piece that was asked for.
    static constexpr Handler kHandlers[] = {
        {5, 5, &CMsgHandle::OnChoke},
        {5, 5, &CMsgHandle::OnUnchoke, Ask::Frames},
        {5, 5, &CMsgHandle::OnInterested},
        {5, 5, nullptr},  // not interested
        {9, 9, &CMsgHandle::OnHave, Ask::Frames},
        {6, kMaxFrameSize, &CMsgHandle::OnBitfield},
        {kRequestFrameSize, kRequestFrameSize, &CMsgHandle::OnRequest, Ask::Blocks},
        {kPieceHeadSize + 1, kPieceHeadSize + kLargeBlockSize, &CMsgHandle::OnPiece},
        {kRequestFrameSize, kRequestFrameSize, nullptr},  // cancel
        {25, 25, &CMsgHandle::OnMetainfoRequest, Ask::Metainfo},
        {6, kMaxFrameSize, &CMsgHandle::OnMetainfo, Ask::Metainfo},
        {22, 22, &CMsgHandle::OnRequestRejected, Ask::Frames},
    };
    if (record.Id() >= std::size(kHandlers)) {
        return nullptr;
    }
    const Handler& handler = kHandlers[record.Id()];
    const std::size_t size = record.data.size();
    return size >= handler.leastSize && size <= handler.mostSize ? &handler : nullptr;
}

void CMsgHandle::DispatchPeerWire(const DataPoolRecord& record) {
    HandleMessage(record);
    if (!record.moreFollow) {
        ServeGathered();
    }
}

void CMsgHandle::HandleMessage(const DataPoolRecord& record) {
    if (const auto handshake = ParseHandshake(record.data)) {
        OnPeerHandshake(record, *handshake);
        return;
    }
    if (!record.HasId() || (record.Id() == PEER_REQUEST && State().serviceSuspended)) {
        return;
    }
    if (record.IsNotice(PEER_CONNECTED)) {
        if (record.AsksForHandshake()) {
            SendPeerHandshake(record.key);
        }
        return;
    }
    // A closed connection ends here too, and so does one to a BitTorrent tracker, with its first notice.
    const Handler* handler = FindHandler(record);
    if (handler == nullptr) {
        DropPeer(record.key);
    } else if (const auto session = FindSession(record.key); session && handler->handle != nullptr) {
        if (handler->ask != Ask::Nothing && HasStoppedReading(session->conn, handler->ask)) {
            DropPeer(session->conn);
            return;
        }
        (this->*handler->handle)(*session, record);
    }
}

std::optional<CMsgHandle::Session> CMsgHandle::FindSession(const ConnKey& conn) const {
    const auto hash = context_.connections.HashOf(conn);
    RefPtr<CTask> task = hash ? context_.tasks.FindTask(*hash) : nullptr;
    RefPtr<CPeer> peer = task ? task->Peers().FindPeer(conn) : nullptr;
    if (!peer) {
        return std::nullopt;
    }
    return Session{conn, std::move(task), std::move(peer)};
}

void CMsgHandle::DropPeer(const ConnKey& conn) {
    if (const auto hash = context_.connections.HashOf(conn)) {
        context_.tasks.RemovePeer(*hash, conn);
    }
    context_.hub.CloseConnection(conn);
}

bool CMsgHandle::Send(const Session& session, ByteSpan message) {
    return context_.hub.SendToPeer(session.conn, message);
}

// ---- Downloading

void CMsgHandle::OnChoke(const Session& session, const DataPoolRecord&) {
    // The peer forgets our requests, so their slots and blocks must not wait for it.
    context_.tasks.CancelPeerRequests(session.Hash(), session.conn);
    session.peer->SetState(PEER_STATE_BUSY);
}

void CMsgHandle::OnUnchoke(const Session& session, const DataPoolRecord&) {
    if (session.task->HasMetainfo() && session.peer->GetOutstandingCount() < CPeer::kRequestSlots) {
        session.peer->SetState(PEER_STATE_READY);
        RequestMoreBlocks(session);
    }
}

void CMsgHandle::OnHave(const Session& session, const DataPoolRecord& record) {
    if (session.task->EnsureMetainfo()) {
        session.peer->SetHave(WireReader(record.Payload()).U32());
        RequestMoreBlocks(session);
    }
}

void CMsgHandle::OnBitfield(const Session& session, const DataPoolRecord& record) {
    const bool hasMetainfo = session.task->EnsureMetainfo();
    const bool fits = hasMetainfo
                          ? record.Payload().size() == context_.tasks.GetBitfieldLength(session.Hash())
                          : record.data.size() <= kMaxBlindBitfieldFrameSize;
    if (!fits) {
        DropPeer(session.conn);
        return;
    }
    context_.tasks.SetPeerBitfield(session.Hash(), session.conn, record.Payload());
    if (hasMetainfo) {
        session.peer->SetState(PEER_STATE_READY);
    }
    if (session.peer->State() == PEER_STATE_READY && !session.task->IsComplete() &&
        session.peer->TakeInterestToSend()) {
        Send(session, MakeFrame(PEER_INTERESTED));
    }
}

void CMsgHandle::OnPiece(const Session& session, const DataPoolRecord& record) {
    WireReader in(record.Payload());
    const std::uint32_t index = in.U32();
    const std::uint32_t begin = in.U32();
    const ByteSpan data = in.TakeRest();
    if (data.size() > kBlockSize && !session.peer->Identity().largeBlocks) {
        DropPeer(session.conn);
        return;
    }
    CountDownloaded(session, record);

    CTaskMgr& tasks = context_.tasks;
    const BlockResult result = tasks.ReceiveBlock(session.Hash(), session.conn, data, index, begin);
    if (session.task->State() != TASK_STATE_RUNNING) {
        return;
    }
    // After a whole piece the next request waits for its write, which keeps to the disk's pace.
    if (result == BlockResult::Stored) {
        RequestMoreBlocks(session);
    } else if (result == BlockResult::WriteRefused && GetCacheLibrary().IsLoaded()) {
        // The disk cannot keep up with so many downloads. The hub gives the slots back, one a minute.
        tasks.SetTaskState(session.Hash(), TaskStateOp::Pause);
        ++State().cacheTaskCount;
        Settings().maxDownTaskSameTime = tasks.RunningDownloadCount();
    }
}

// The first one on a task that lacked the metainfo draws the bitfield, so a peer that sends it again
// and again without reading is closed as one that asks for the metainfo is; the peer is sent the
// bitfield once, so later ones draw nothing.
void CMsgHandle::OnMetainfo(const Session& session, const DataPoolRecord& record) {
    if (session.task->State() != TASK_STATE_RUNNING) {
        return;
    }
    if (!session.task->EnsureMetainfo() && !AdoptMetainfo(session, record.Payload())) {
        return;
    }
    CountDownloaded(session, record);
    if (session.peer->BitfieldSent()) {
        return;  // it was told what we have, and what we want of it is asked for as its slots free
    }
    SendBitfield(session);
    if (session.peer->State() == PEER_STATE_BUSY && !session.task->IsComplete() &&
        session.peer->TakeInterestToSend()) {
        Send(session, MakeFrame(PEER_INTERESTED));
    }
    session.peer->SetState(PEER_STATE_READY);
}

bool CMsgHandle::AdoptMetainfo(const Session& session, ByteSpan raw) {
    const InfoHash& hash = session.Hash();
    const auto metainfo = CMetaInfo::Parse(raw, session.task->GetKey());
    if (!metainfo || metainfo->ComputeInfoHash() != hash) {
        DropPeer(session.conn);
        return false;
    }
    if (GetCacheLibrary().IsLoaded() && !metainfo->AnnouncesMasterHost()) {
        refusedHashes_.insert(hash);
        context_.tasks.DeleteTask(hash);
        return false;
    }
    const bool stored = context_.tasks.SetMetainfo(hash, raw);
    const auto webRequest = context_.tasks.GetSourceId(hash);
    if (webRequest && context_.links.agent != nullptr) {
        context_.links.agent->CloseRequest(*webRequest);
    }
    return stored;
}

void CMsgHandle::OnRequestRejected(const Session& session, const DataPoolRecord& record) {
    const BlockRange request = ReadPieceRequest(record.Payload().subspan(kFrameHeadSize));
    session.task->CancelRequest(session.conn, request);
    RequestMoreBlocks(session);
}

void CMsgHandle::CountDownloaded(const Session& session, const DataPoolRecord& record) {
    const auto size = static_cast<std::int32_t>(record.data.size());
    session.task->Peers().AddDownloadedBytes(session.conn, size);
    context_.hub.CountDownloaded(session.Hash(), session.conn, size);
}

void CMsgHandle::RequestMoreBlocks(const ConnKey& conn) {
    if (const auto session = FindSession(conn)) {
        RequestMoreBlocks(*session);
    }
}

void CMsgHandle::RequestMoreBlocks(const Session& session) {
    CTask& task = *session.task;
    const CPeer& peer = *session.peer;
    if (task.State() != TASK_STATE_RUNNING || peer.State() != PEER_STATE_READY || task.IsComplete()) {
        return;
    }
    const bool tcp = peer.Origin().transport == TRANSPORT_TCP;
    for (int wanted = tcp ? CPeer::kRequestSlots - peer.GetOutstandingCount() : 1; wanted > 0; --wanted) {
        const auto request = task.BuildPieceRequest(session.conn);
        if (!request) {
            continue;
        }
        const Bytes frame = MakePieceRequest(*request);
        const bool onItsWay =
            context_.hub.HasDownloadLimit(task.Hash())
                ? context_.hub.PushDownload(task.Hash(), {.key = session.conn, .data = frame})
                : Send(session, frame);
        if (!onItsWay) {
            task.CancelRequest(session.conn, *request);
        }
    }
}

void CMsgHandle::BroadcastHave(const InfoHash& hash, std::uint32_t index) {
    const Bytes have = MakeIndexFrame(PEER_HAVE, index);
    for (const ConnKey& conn : context_.connections.ConnectionsOf(hash)) {
        if (context_.tasks.PeerMayHavePiece(hash, conn, index)) {
            context_.hub.SendToPeer(conn, have);
        }
    }
}

// ---- Uploading

// Saying again what the peer was told already would only fill a connection that does not read.
void CMsgHandle::OnInterested(const Session& session, const DataPoolRecord&) {
    if (session.peer->TakeUnchokeToSend()) {
        Send(session, MakeFrame(PEER_UNCHOKE));
    }
}

// Blocks are read only while no more than kMaxBacklog is on its way to the connection, so the
// queue of a peer that reads holds at most that and one run of reads more. One that keeps asking
// past that, or past its address's allowance of the shared budget, takes nothing of what it is sent,
// and each answer would wait for it: it is closed as a connection that does not read is. The
// metainfo is asked for once, so a peer that asks for it again with kMaxBacklog unsent is closed
// at once. The small frames that other messages draw may come while a reader's blocks are on their
// way, so they are weighed as a request for blocks is. Many connections of one address that each
// hold a little would together hold what none of them is closed for, so once their address is far
// past its allowance any of them that still has something unsent is closed when it asks again.
bool CMsgHandle::HasStoppedReading(const ConnKey& conn, Ask ask) {
    constexpr auto kSlack = std::int64_t{2} * kMostBytesInRun;
    const auto unsent = static_cast<std::int64_t>(context_.dispatch.UnsentBytes(conn));
    const std::int64_t bound = kMaxBacklog + (ask == Ask::Metainfo ? 0 : kSlack);
    return unsent > bound || (unsent > SendBudget::kMostPastBudget && context_.hub.SendRoom(conn) == 0) ||
           (unsent > 0 && context_.hub.IsAddressFarPastAllowance(conn));
}

void CMsgHandle::OnMetainfoRequest(const Session& session, const DataPoolRecord&) {
    const auto metainfo = session.task->EnsureMetainfo() ? session.task->Metainfo() : nullptr;
    if (metainfo && !context_.hub.IsBacklogged(session.conn)) {
        const ByteSpan raw = metainfo->Raw();
        context_.dispatch.Send(session.conn, StartFrame(PEER_METAINFO, raw.size()).View(), raw);
    }
}

// What a request can have, decided before it waits for a turn: one that can send nothing is answered
// at once, or ignored, and never costs a turn or moves a pace.
CMsgHandle::RequestFate CMsgHandle::FateOf(const CTask& task, const BlockRange& request) {
    if (request.length == 0 || request.length > kLargeBlockSize) {
        return RequestFate::Ignored;
    }
    const PieceLayout layout = task.Layout();
    const std::uint64_t offset = layout.OffsetOf(request.index, request.begin);
    if (!layout.Holds(offset, request.length) || !task.PieceMap().HasAllOf(offset, request.length)) {
        return RequestFate::Rejected;
    }
    return RequestFate::Served;
}

void CMsgHandle::OnRequest(const Session& session, const DataPoolRecord& record) {
    if (session.peer->Kind() != PEER_KIND_OWN) {
        return;
    }
    const BlockRange request = ReadPieceRequest(record.Payload());
    if (const RequestFate fate = FateOf(*session.task, request); fate != RequestFate::Served) {
        if (fate == RequestFate::Rejected) {
            RejectRequests(session.conn, {request});
        }
        return;
    }
    if (context_.hub.HasUploadLimit(session.Hash())) {
        context_.hub.PushUpload(session.Hash(), record);
    } else {
        Gather(session, request);
    }
}

void CMsgHandle::Gather(const Session& session, const BlockRange& request) {
    if (gathered_ && gathered_->conn == session.conn &&
        Continues(gathered_->requests, request, session.task->Layout())) {
        ++gathered_->requests.count;
        return;
    }
    ServeGathered();
    gathered_ = Gathered{session.conn, {request}};
}

void CMsgHandle::ServeGathered() {
    const auto gathered = std::exchange(gathered_, std::nullopt);
    if (const auto session = gathered ? FindSession(gathered->conn) : std::nullopt) {
        Serve(*session, gathered->requests);
    }
}

void CMsgHandle::ServeQueuedRequest(const DataPoolRecord& request) {
    if (const auto session = FindSession(request.key); session && !State().serviceSuspended) {
        Serve(*session, {ReadPieceRequest(request.Payload())});
    }
}

void CMsgHandle::Serve(const Session& session, const BlockRun& requests) {
    if (requests.first.length == 0 || requests.first.length > kLargeBlockSize) {
        return;
    }
    if (context_.hub.IsBacklogged(session.conn)) {
        RejectRequests(session.conn, requests);
        return;
    }
    // Past the budget that all connections share, only the blocks that fit in the address's room
    // are read, so a run never takes it past its allowance.
    const std::int64_t fitting = context_.hub.SendRoom(session.conn) / CostOfRead({requests.first});
    if (fitting < requests.count) {
        const auto served = static_cast<std::uint32_t>(fitting);
        RejectRequests(session.conn, {requests.At(served), requests.count - served});
        if (served == 0) {
            return;
        }
        Serve(session, {requests.first, served});
        return;
    }
    context_.connections.AddPendingRead(session.conn, CostOfRead(requests));
    const RefPtr<CPeer> readAheadOwner = Settings().isUseMemPoolMode ? session.peer : nullptr;
    if (!session.task->PostUploadRead(session.conn, requests, readAheadOwner)) {
        context_.connections.AddPendingRead(session.conn, -CostOfRead(requests));
        RejectRequests(session.conn, requests);
    }
}

void CMsgHandle::OnIoCompleted(std::vector<CompletedIo> batch) {
    std::map<ConnKey, std::vector<CompletedIo>> readsOf;
    for (CompletedIo& io : batch) {
        if (io.op == IO_OP_WRITE) {
            RequestMoreBlocks(io.conn);
            if (io.result == IO_DONE) {
                BroadcastHave(io.hash, io.blocks.first.index);
            }
            RecycleBuffer(std::move(io.data));
        } else if (io.result == IO_DONE) {
            readsOf[io.conn].push_back(std::move(io));
        } else {
            context_.connections.AddPendingRead(io.conn, -CostOfRead(io.blocks));
            RejectRequests(io.conn, io.blocks);
        }
    }
    for (auto& [conn, reads] : readsOf) {
        SendPieces(reads);
        for (CompletedIo& read : reads) {
            RecycleBuffer(std::move(read.data));
        }
    }
}

void CMsgHandle::SendPieces(std::span<const CompletedIo> reads) {
    const ConnKey& conn = reads.front().conn;
    std::vector<OutgoingMessage> pieces;
    std::int64_t cost = 0;
    for (const CompletedIo& read : reads) {
        WireReader content(read.data);
        for (std::uint32_t i = 0; i < read.blocks.count; ++i) {
            pieces.push_back({MakePieceHead(read.blocks.At(i)), content.Take(read.blocks.first.length)});
        }
        cost += CostOfRead(read.blocks);
    }
    // Before they leave, or a peer that asks again at once would find them counted twice.
    context_.connections.AddPendingRead(conn, -cost);
    const bool sent = context_.dispatch.SendBatch(conn, pieces);

    for (const CompletedIo& read : reads) {
        if (sent) {
            CountUploaded(read);
        } else {
            RejectRequests(conn, read.blocks);
        }
    }
}

// Frame by frame, because the global pace goes by the size of the last.
void CMsgHandle::CountUploaded(const CompletedIo& read) {
    const auto size = static_cast<std::int32_t>(kPieceHeadSize + read.blocks.first.length);
    for (std::uint32_t i = 0; i < read.blocks.count; ++i) {
        context_.tasks.AddUploadedBytes(read.hash, read.conn, size);
        context_.hub.CountUploaded(read.hash, read.conn, size);
    }
}

void CMsgHandle::RejectRequests(const ConnKey& conn, const BlockRun& requests) {
    for (std::uint32_t i = 0; i < requests.count; ++i) {
        context_.hub.SendToPeer(conn, MakeFrame(PEER_REQUEST_REJECTED, MakePieceRequest(requests.At(i))));
    }
}

}  // namespace vantrel

// The road of content between the wires, the tasks and the disk workers.
#include "server/net/io_manager.h"
#include "server/task/task_mgr.h"

namespace vantrel {

int CTaskMgr::GetFreeRequestSlots(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn,
                    [](CPeer& peer) { return CPeer::kRequestSlots - peer.GetOutstandingCount(); });
}

std::optional<BlockRange> CTaskMgr::MakeRequestMessage(const InfoHash& hash, const ConnKey& conn) {
    return WithTask(hash, [&](CTask& task) { return task.BuildPieceRequest(conn); });
}

std::optional<ByteRange> CTaskMgr::NextHttpRange(const InfoHash& hash, const ConnKey& conn) {
    return WithTask(hash, [&](CTask& task) { return task.BuildHttpRange(conn); });
}

bool CTaskMgr::CancelRequest(const InfoHash& hash, const ConnKey& conn, const BlockRange& request) {
    return WithTask(hash, [&](CTask& task) { return task.CancelRequest(conn, request); });
}

void CTaskMgr::CancelPeerRequests(const InfoHash& hash, const ConnKey& conn) {
    for (const BlockRange& request :
         WithPeer(hash, conn, [](CPeer& peer) { return peer.OutstandingRequests(); })) {
        CancelRequest(hash, conn, request);
    }
}

BlockResult CTaskMgr::ReceiveBlock(const InfoHash& hash, const ConnKey& conn, ByteSpan data,
                                   std::uint32_t index, std::uint32_t begin) {
    const RefPtr<CTask> task = FindTask(hash);
    if (!task) {
        return BlockResult::UnknownTask;
    }
    if (!task->MatchReceivedBlock(conn, {index, begin, static_cast<std::uint32_t>(data.size())})) {
        return BlockResult::Stored;
    }
    return task->StoreBlock(conn, data, index, begin);
}

bool CTaskMgr::ImportPiece(const InfoHash& hash, std::uint32_t index, ByteSpan data) {
    return WithTask(hash, [&](CTask& task) {
        Bytes copy = ToBytes(data);
        return task.MatchesPieceHash(index, data) && task.WriteData(index, copy);
    });
}

bool CTaskMgr::PostUploadRead(const InfoHash& hash, const ConnKey& conn, const BlockRange& request,
                              const RefPtr<CPeer>& peer) {
    return WithTask(hash, [&](CTask& task) { return task.PostUploadRead(conn, {request}, peer); });
}

void CTaskMgr::WaitForDriveRoom(const InfoHash& hash) {
    const std::lock_guard lock(driveWaitMutex_);
    waitingForDrive_.insert(hash);
}

// A peer that was asked for nothing hears from us again only if it is asked, so each written piece
// looks whether the drives of the waiting tasks have room again.
void CTaskMgr::WakeTasksWaitingForDrive() {
    std::set<InfoHash> waiting;
    {
        const std::lock_guard lock(driveWaitMutex_);
        waiting.swap(waitingForDrive_);
    }
    for (const InfoHash& hash : waiting) {
        const RefPtr<CTask> task = FindTask(hash);
        if (!task) {
            continue;
        }
        if (!disk_.HasRoomForWrites(task->GetDirectory().front())) {
            WaitForDriveRoom(hash);
            continue;
        }
        for (const RefPtr<CPeer>& peer : task->Peers().Snapshot()) {
            TellHub([&](ITaskHub& hub) { hub.RequestMoreBlocks(peer->Key()); });
        }
    }
}

std::optional<CompletedIo> CTaskMgr::PopCompletedIo() {
    while (std::optional<IoRequest> request = disk_.PopCompleted()) {
        if (request->op == IO_OP_WRITE) {
            WakeTasksWaitingForDrive();
        }
        const PieceLayout layout = WithTask(request->hash, [](CTask& task) { return task.Layout(); });
        if (layout.pieceLength != 0) {
            const BlockRange first = layout.RangeAt(request->offset, request->length / request->blockCount);
            return CompletedIo{.op = request->op,
                               .result = request->result,
                               .hash = request->hash,
                               .conn = request->conn,
                               .blocks = {first, request->blockCount},
                               .data = std::move(request->data)};
        }
    }
    return std::nullopt;
}

ReadResult CTaskMgr::ReadContent(const InfoHash& hash, std::uint64_t offset, MutableByteSpan buffer) {
    return WithTask(hash, [&](CTask& task) { return task.ReadData(offset, buffer, true); });
}

bool CTaskMgr::WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data) {
    NoDriveSlot none;
    return WriteTaskData(hash, offset, data, none);
}

bool CTaskMgr::WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data,
                             IDriveSlot& slot) {
    return WithTask(hash, [&](CTask& task) {
        const PieceLayout layout = task.Layout();
        return layout.Holds(offset, data.size()) && offset % layout.pieceLength == 0 &&
               task.WriteData(layout.PieceAt(offset), data, slot);
    });
}

std::size_t CTaskMgr::ReadTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan buffer) {
    return ReadContent(hash, offset, buffer).bytes;
}

// The peer is looked up again, so that nothing is read for one that has left meanwhile.
void CTaskMgr::ReadTaskDataToPeerCache(const IoRequest& request) {
    IfTask(request.hash, [&](CTask& task) {
        if (const RefPtr<CPeer> peer = task.Peers().FindPeer(request.conn)) {
            task.FillPeerCache(request.offset, *peer);
        }
    });
}

}  // namespace vantrel

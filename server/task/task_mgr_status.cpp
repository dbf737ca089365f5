// The records in which tasks are described to the console.
#include <algorithm>

#include "server/task/task_mgr.h"

namespace vantrel {
namespace {

TaskSummary SummaryOf(const CTask& task, const CHash2ID& ids) {
    TaskSummary summary = task.Summary();
    summary.id = ids.GetId(task.Hash());
    return summary;
}

void WriteTaskRecord(const CTask& task, const CHash2ID& ids, ByteBuffer& out) {
    TaskRecord{SummaryOf(task, ids), task.GetName() + '|' + task.GetAdUrl()}.Write(out);
}

void WriteTaskStatusRecord(const CTask& task, const CHash2ID& ids, ByteBuffer& out) {
    // A download is named after its metafile, which is the name of its folder but not of a single file.
    const bool namesOwnFile = task.Kind() == TASK_KIND_DOWNLOAD && task.FileCount() == 1;
    const std::string path = namesOwnFile ? task.DataPaths().front() : task.GetFullPath();
    const auto created = static_cast<std::uint32_t>(task.Record().ctime);
    TaskStatusRecord{SummaryOf(task, ids), created, path + '|' + task.GetAdUrl()}.Write(out);
}

bool IsListed(CTask& task, TaskListMode mode, bool wholeServer) {
    switch (mode) {
        case TaskListMode::UnfinishedShares:
            return task.Kind() == TASK_KIND_SHARE && !task.IsComplete();
        case TaskListMode::Downloads:
            return task.Kind() == TASK_KIND_DOWNLOAD;
        case TaskListMode::Active:
            return !wholeServer || task.Peers().Count() > 0;
    }
    return false;
}

void WriteWebFedTask(CTask& task, const HttpSource& source, const HttpActivity& activity, ByteBuffer& out) {
    const HttpActivity::Transfer transfer = activity.taskTransfer(task.Hash());
    const auto present = static_cast<std::uint32_t>(task.PieceMap().DownloadedBytes());
    const std::uint32_t fromWeb = task.httpBytes;
    const std::string_view id = AsText(source.id.bytes);

    out.AppendText(HashToHex(task.Hash())).AppendFixedText(id.substr(0, id.find('\0')), id.size());
    out.AppendU32(transfer.rate).AppendU32(task.Peers().DownloadRate());
    out.AppendU32(fromWeb + transfer.downloadedBytes).AppendU32(present - std::min(present, fromWeb));
    out.AppendU32(static_cast<std::uint32_t>(task.GetTotalLength())).AppendU32(task.GetCreationDate());
    out.AppendCString(task.Metainfo()->GetFilePath(0));
}

}  // namespace

std::uint32_t CTaskMgr::WriteTasksByKind(TaskListMode mode, std::string_view folder, ByteBuffer& out) const {
    std::uint32_t count = 0;
    for (const RefPtr<CTask>& task : folder.empty() ? index_.InFolderOrder() : index_.InFolder(folder)) {
        if (IsListed(*task, mode, folder.empty())) {
            WriteTaskRecord(*task, ids_, out);
            ++count;
        }
    }
    return count;
}

void CTaskMgr::WriteTasksByPath(std::string_view path, ByteBuffer& out) const {
    for (const RefPtr<CTask>& task : index_.AtPath(path)) {
        WriteTaskRecord(*task, ids_, out);
    }
}

void CTaskMgr::WriteActiveTasksStatus(ByteBuffer& out) const {
    TaskList tasks = index_.InHashOrder();
    std::erase_if(tasks, [](const RefPtr<CTask>& task) { return !task->IsDownload() || task->pinned; });
    out.AppendU32(static_cast<std::uint32_t>(tasks.size()));
    for (const RefPtr<CTask>& task : tasks) {
        WriteTaskStatusRecord(*task, ids_, out);
    }
}

bool CTaskMgr::WriteTaskStatus(const InfoHash& hash, ByteBuffer& out) const {
    return IfTask(hash, [&](CTask& task) { WriteTaskStatusRecord(task, ids_, out); });
}

bool CTaskMgr::WritePeerList(const InfoHash& hash, ByteBuffer& out) const {
    return IfTask(hash, [&](CTask& task) {
        for (const RefPtr<CPeer>& peer : task.Peers().Snapshot()) {
            peer->Status().Write(out);
        }
    });
}

bool CTaskMgr::WriteFileList(const InfoHash& hash, ByteBuffer& out) const {
    return IfTask(hash, [&](CTask& task) {
        const std::size_t count = task.FileCount();
        out.AppendU32(static_cast<std::uint32_t>(count));
        for (std::size_t index = 0; index < std::min(count, FileStatusRecord::kMaxListed); ++index) {
            task.FileStatus(index).Write(out);
        }
    });
}

bool CTaskMgr::WriteProgress(const InfoHash& hash, std::uint32_t offset, ByteBuffer& out) {
    return IfTask(hash, [&](CTask& task) {
        if (!task.HasMetainfo()) {
            out.AppendZeros(5 * sizeof(std::uint32_t));
            return;
        }
        out.AppendU32(task.Layout().pieceLength).AppendU32(task.Layout().PieceCount());
        out.AppendU64(task.PieceMap().DownloadedBytes()).AppendU32(task.Peers().DownloadRate());
        out.AppendZeros(3).Append(task.PieceMap().Bitfield().View());
        task.UpdateAvailableEnd(offset);
    });
}

bool CTaskMgr::WriteFirstPiece(const InfoHash& hash, ByteBuffer& out) const {
    return IfTask(hash, [&](CTask& task) {
        Bytes piece(task.PieceMap().HasPiece(0) ? task.Layout().pieceLength : 0);
        task.ReadData(0, piece, false);
        out.AppendU32(static_cast<std::uint32_t>(piece.size())).Append(piece);
    });
}

void CTaskMgr::WriteHttpSourceTasks(const HttpActivity& activity, ByteBuffer& out) const {
    out.AppendU32(activity.playerRate);
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        const std::optional<HttpSource> source = task->GetHttpSource();
        if (source && !source->id.IsZero() && task->HasMetainfo() && !task->IsComplete()) {
            WriteWebFedTask(*task, *source, activity, out);
        }
    }
    for (const HttpActivity::Transfer& file : activity.fileDownloads) {
        out.AppendZeros(InfoHash::kHexSize).AppendHash(file.key).AppendU32(file.rate).AppendU32(0);
        out.AppendU32(file.downloadedBytes).AppendU32(0).AppendU32(file.fileSize).AppendU32(0);
        out.AppendCString(file.fileName);
    }
}

}  // namespace vantrel

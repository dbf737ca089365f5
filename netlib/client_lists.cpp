#include <algorithm>

#include "common/built_in.h"
#include "netlib/client.h"
#include "netlib/list_replies.h"
#include "platform/file.h"

namespace vantrel::netlib {
namespace {

constexpr ReplyFaults kListFaults{.cutPayload = NET_ERR_FAILED};
constexpr ReplyFaults kDiscardedListFaults{.noHead = NET_ERR_FAILED, .cutPayload = NET_ERR_FAILED};

// Our own metafiles have their announce address near the end.
constexpr std::uint64_t kMetafileTailSize = 255;

bool IsReadableForeignMetafile(std::string_view path) {
    const auto file = platform::File::Open(path, platform::File::Mode::Read);
    const auto size = file ? file.Size() : std::nullopt;
    if (!size) {
        return false;
    }
    Bytes tail(std::min(*size, kMetafileTailSize));
    return file.ReadAt(*size - tail.size(), tail) &&
           AsText(tail).find(built_in::kMasterHost) == std::string_view::npos;
}

}  // namespace

NetErrorCode CLintrove::ListTaskFiles(const char* hash, TaskFileEntry* entries, std::uint32_t* size,
                                      std::uint32_t* count) {
    const ListOutput<TaskFileEntry> output{entries, size, count};
    if (const NetErrorCode refusal = Check(IsHash(hash) && output.IsGiven())) {
        return refusal;
    }
    const AdminReply reply =
        Exchange(ADMIN_CMD_LIST_TASK_FILES, ByteBuffer().AppendText(HashText(hash)), kListFaults);
    return reply.code == NET_OK ? ReadFileList(reply.payload, output) : reply.code;
}

NetErrorCode CLintrove::ListDirActiveTasks(std::uint32_t reserved, const char* path, DirTaskEntry* entries,
                                           std::uint32_t* size, std::uint32_t* count) {
    const ListOutput<DirTaskEntry> output{entries, size, count};
    if (const NetErrorCode refusal = Check(output.IsGiven())) {
        return refusal;
    }
    const AdminReply reply =
        ListDir(ADMIN_CMD_LIST_DIR_TASKS_ACTIVE, reserved, path == nullptr ? "" : path, kListFaults);
    return reply.code == NET_OK ? ReadDirTaskList(reply.payload, output) : reply.code;
}

NetErrorCode CLintrove::ListDirDownloads(std::uint32_t reserved, const char* path) {
    return ListDir(ADMIN_CMD_LIST_DIR_DOWNLOADS, reserved, path, kDiscardedListFaults).code;
}

NetErrorCode CLintrove::ListDirShares(std::uint32_t reserved, const char* path) {
    return ListDir(ADMIN_CMD_LIST_DIR_SHARES, reserved, path, kDiscardedListFaults).code;
}

AdminReply CLintrove::ListDir(AdminCmdCode command, std::uint32_t reserved, const char* path,
                              const ReplyFaults& faults) {
    if (const NetErrorCode refusal = Check(path != nullptr)) {
        return {refusal};
    }
    return Exchange(command, ByteBuffer().Append(AsStored(reserved)).AppendZeros(3).AppendCString(path),
                    faults);
}

NetErrorCode CLintrove::ListTasks(TaskInfoEntry* entries, std::uint32_t* size, std::uint32_t* count) {
    const ListOutput<TaskInfoEntry> output{entries, size, count};
    if (const NetErrorCode refusal = Check(output.IsGiven())) {
        return refusal;
    }
    *count = 0;
    const AdminReply reply = Exchange(ADMIN_CMD_LIST_TASKS, {}, kListFaults);
    return reply.code == NET_OK ? ReadTaskList(reply.payload, output) : reply.code;
}

NetErrorCode CLintrove::ListTaskPeers(const char* hash, PeerEntry* entries, std::uint32_t* size,
                                      std::uint32_t* count) {
    const ListOutput<PeerEntry> output{entries, size, count};
    if (const NetErrorCode refusal = Check(IsHash(hash) && output.IsGiven())) {
        return refusal;
    }
    const AdminReply reply =
        Exchange(ADMIN_CMD_LIST_TASK_PEERS, ByteBuffer().AppendText(HashText(hash)), kListFaults);
    return reply.code == NET_OK ? ReadPeerList(reply.payload, output) : reply.code;
}

NetErrorCode CLintrove::GetTaskInfo(const char* hash, TaskInfoEntry* entry) {
    if (const NetErrorCode refusal = Check(IsHash(hash) && entry != nullptr)) {
        return refusal;
    }
    const AdminReply reply = Exchange(ADMIN_CMD_GET_TASK_INFO, ByteBuffer().AppendText(HashText(hash)));
    return reply.code == NET_OK ? ReadTaskInfo(reply.payload, *entry) : reply.code;
}

NetErrorCode CLintrove::ParseTorrentFile(const char* path, char* hash, TaskFileEntry* entries,
                                         std::uint32_t* count) {
    // A host may ask for the number of files with no room at all.
    if (path == nullptr || hash == nullptr || count == nullptr || (entries == nullptr && *count > 0)) {
        return NET_ERR_BAD_ARGUMENT;
    }
    if (!platform::PathExists(path)) {
        return NET_ERR_NO_FILE;
    }
    const auto metafile = IsReadableForeignMetafile(path) ? CMetaInfo::LoadFile(path) : std::nullopt;
    if (!metafile) {
        return NET_ERR_BAD_TORRENT;
    }
    const auto fileCount = static_cast<std::uint32_t>(metafile->GetFileCount());
    if (std::exchange(*count, fileCount) < fileCount) {
        return NET_ERR_BUFFER_SMALL;
    }
    HashToHex(metafile->ComputeInfoHash()).copy(hash, kHashTextSize);
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        FillFromMetafile(entries[i], *metafile, i);
    }
    return NET_OK;
}

}  // namespace vantrel::netlib

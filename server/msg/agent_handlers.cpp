#include "server/msg/agent_handlers.h"

#include "common/path.h"
#include "common/random.h"
#include "common/text.h"
#include "common/url.h"
#include "common/wire.h"
#include "platform/file.h"
#include "server/task/task_mgr.h"
#include "server/util/disk_space.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

using platform::File;

// A web source takes part in its task as a peer with this id.
constexpr std::string_view kPseudoPeerId = "ZELK0000HTTPF970031D";
// Real connections are numbered above this, so closing a pseudo-peer never closes a socket.
constexpr std::uint32_t kLastPseudoConnId = 65534;

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

bool CopyContent(const File& from, const File& to) {
    constexpr std::size_t kStep = 1 << 20;
    Bytes buffer(kStep);
    for (std::uint64_t offset = 0; from && to; offset += kStep) {
        const std::optional<std::size_t> count = from.ReadAt(offset, buffer);
        if (!count || !to.WriteAt(offset, ByteSpan(buffer).first(*count))) {
            break;
        }
        if (*count < kStep) {
            return true;
        }
    }
    return false;
}

// The copy gets its name only when it is whole, or half a file could be published.
void CopyUnlessPresent(const std::string& from, const std::string& to) {
    if (platform::PathExists(to)) {
        return;
    }
    const std::string unfinished = to + std::string(kPartialFileSuffix);
    const bool copied =
        CopyContent(File::Open(from, File::Mode::Read), File::Open(unfinished, File::Mode::Rewrite));
    if (!copied || !platform::RenameFile(unfinished, to, platform::IfExists::Fail)) {
        platform::RemoveFile(unfinished);
    }
}

}  // namespace

AgentHandlers::AgentHandlers(CHttpAgentInterface& agent, CTaskMgr& tasks, CMsgPoolInterface& hub,
                             AgentHooks hooks)
    : agent_(agent), tasks_(tasks), hub_(hub), hooks_(std::move(hooks)) {}

bool AgentHandlers::DispatchNextNotice() {
    const std::optional<AgentNotice> notice = agent_.PopNotice();
    if (notice) {
        DispatchAgentResult(*notice);
    }
    return notice.has_value();
}

void AgentHandlers::DispatchAgentResult(const AgentNotice& notice) {
    std::visit(Overloaded{
                   [this](const AgentFileNotice& file) { OnAgentFile(file); },
                   [this](const AgentLinkNotice& link) { OnAgentLink(link); },
                   [this](const AgentRangeNotice& range) { OnAgentRange(range); },
                   [this](const AgentChunkFileNotice& chunk) { OnAgentChunkFile(chunk); },
                   [this](const AgentLengthNotice& length) { OnAgentLength(length); },
               },
               notice);
}

void AgentHandlers::OnAgentFile(const AgentFileNotice& file) {
    const InfoHash hash = agent_.GetLinkHash(file.key).value_or(InfoHash());
    if (tasks_.IsTaskComplete(hash)) {
        return;
    }
    if (file.received == file.contentLength) {
        DropTask(hash);
        PublishWholeFile(file);
        return;
    }

    if (ImportPieces(hash, file)) {
        tasks_.AddHttpBytes(hash, file.received);
    }
    platform::RemoveFile(file.path);
    if (tasks_.HasTask(hash)) {
        const ConnKey source = AddPseudoPeer(hash, file.server);
        tasks_.MarkPeerAsSeed(hash, source);
        RequestNextRange(hash, source, file.url);
    }
}

void AgentHandlers::OnAgentLink(const AgentLinkNotice& link) {
    if (tasks_.IsTaskComplete(link.hash)) {
        RecordSource(link);
        CloseRequest(link.linkKey);
    } else if (const std::string name = GetUrlFileName(link.url, '_'); !name.empty()) {
        DropTask(link.hash);
        if (const auto folder = SelectDownloadPath(Settings().downPath.Get(), link.size)) {
            hooks_.addTaskByHash(link.hash, JoinPath(*folder, name));
            RecordSource(link);
        }
    }
    hooks_.bindRequestToTask(link.linkKey, link.hash);
}

void AgentHandlers::OnAgentRange(const AgentRangeNotice& range) {
    const InfoHash hash = hub_.GetConnectionHash(range.source).value_or(InfoHash());
    const std::uint32_t pieceLength = tasks_.GetPieceLength(hash);
    if (pieceLength != 0) {
        tasks_.ReceiveBlock(hash, range.source, range.data, range.offset / pieceLength,
                            range.offset % pieceLength);
        RequestNextRange(hash, range.source, tasks_.GetHttpSourceUrl(hash).value_or(""));
    }
}

void AgentHandlers::OnAgentChunkFile(const AgentChunkFileNotice& chunk) {
    const InfoHash& hash = chunk.file.key;
    if (!tasks_.HasTask(hash)) {
        return;
    }
    tasks_.DisableHeadSkip(hash);
    ImportPieces(hash, chunk.file);
    const ConnKey source{chunk.file.server, chunk.connectionId};
    hub_.RemoveConnection(source);
    tasks_.RemovePeer(hash, source);
}

void AgentHandlers::OnAgentLength(const AgentLengthNotice& length) {
    if (tasks_.HasTask(length.key)) {
        tasks_.EnableHeadSkip(length.key);
        tasks_.SetTotalLength(length.key, length.fileLength);
        AddPseudoPeer(length.key, length.source.remote);
    }
}

void AgentHandlers::PublishWholeFile(const AgentFileNotice& file) const {
    const std::string_view name = SplitAtFirst(FileNameOf(file.path), '?').before;
    const auto downloads = SelectDownloadPath(Settings().downPath.Get(), file.contentLength);
    if (!downloads || !IsSafeFileName(name)) {
        return;
    }
    const std::string folder = JoinPath(*downloads, "AccFile\\");
    platform::MakeFolders(folder);
    const std::string destination = JoinPath(folder, name);
    CopyUnlessPresent(file.path, destination);
    hooks_.addLinkShare(destination, file.url, file.key);
}

bool AgentHandlers::ImportPieces(const InfoHash& hash, const AgentFileNotice& file) {
    const File content = File::Open(file.path, File::Mode::Read);
    Bytes piece(tasks_.GetPieceLength(hash));
    if (!content || piece.empty()) {
        return false;
    }
    for (std::uint32_t index = 0; index < file.received / piece.size(); ++index) {
        if (content.ReadAt(std::uint64_t{index} * piece.size(), piece) == piece.size()) {
            tasks_.ImportPiece(hash, index, piece);
        }
    }
    return true;
}

ConnKey AgentHandlers::AddPseudoPeer(const InfoHash& hash, Endpoint server) {
    const ConnKey source{server, static_cast<ConnId>(RandomBetween(1, kLastPseudoConnId))};
    hub_.AddConnection(source, hash);
    tasks_.AddPeer(hash, source, {.outgoing = true}, PeerId{WireReader(AsBytes(kPseudoPeerId)).Array<20>()});
    return source;
}

void AgentHandlers::RequestNextRange(const InfoHash& hash, const ConnKey& source, std::string_view url) {
    if (const std::optional<ByteRange> range = tasks_.NextHttpRange(hash, source)) {
        agent_.AddUrlTask(url, {source, range->offset, range->length});
    }
}

void AgentHandlers::RecordSource(const AgentLinkNotice& link) {
    tasks_.SetSourceId(link.hash, link.linkKey);
    tasks_.SetHttpSourceUrl(link.hash, link.url);
}

void AgentHandlers::DropTask(const InfoHash& hash) {
    if (tasks_.HasTask(hash)) {
        tasks_.DeleteTask(hash);
    }
}

HttpActivity DescribeHttpActivity(CHttpAgentInterface& agent, std::uint32_t playerRate) {
    HttpActivity activity{.playerRate = playerRate};
    activity.taskTransfer = [&agent](const InfoHash& task) {
        return HttpActivity::Transfer{task, agent.GetSpeed(task), agent.GetDownloadedBytes(task)};
    };
    for (const AgentTaskStatus& file : agent.ListActiveTasks()) {
        activity.fileDownloads.push_back(
            {file.key, file.bytesPerSecond, file.received, file.contentLength, file.fileName});
    }
    return activity;
}

}  // namespace vantrel

#include "server/admin/admin_commands.h"

#include "common/path.h"
#include "common/text.h"
#include "platform/file.h"
#include "server/admin/share_folder_scan.h"
#include "server/task/cache_files.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

std::string ReadPath(WireReader& in, std::size_t reservedBefore = 0) {
    in.Skip(reservedBefore);
    return WithUpperDrive(in.CString());
}

// Nothing for 40 bytes that are not hexadecimal: they name no task.
std::optional<InfoHash> ReadHash(WireReader& in) {
    return HexToHash(AsText(in.Take(InfoHash::kHexSize)));
}

bool IsFile(std::string_view path) {
    return platform::FileSize(path).has_value();
}

// ---- Publishing

void PublishPath(const AdminServices& services, WireReader& in, ByteBuffer&) {
    const std::string text = ReadPath(in, 3);
    if (!in.Ok()) {
        return;
    }
    const TextHalves pathAndAd = SplitAtFirst(text, '|');
    if (pathAndAd.before.empty() || !IsStraightPath(pathAndAd.before)) {
        LogMessage(LOG_ERROR, "~~~~Invalid Directory from Vantrel!~~~\n");
    } else if (EndsWithChar(pathAndAd.before, '\\')) {
        services.PublishFolder(pathAndAd.before, pathAndAd.after);
    } else {
        services.shareQueue.AddPaths({WithAdText(pathAndAd.before, pathAndAd.after)});
    }
}

void UnpublishPath(const AdminServices& services, WireReader& in, ByteBuffer&) {
    const std::string path = ReadPath(in, 3);
    if (path.empty() || !IsStraightPath(path)) {
        return;
    }
    if (!services.tasks.FindTaskByPath(path) && !IsFile(path)) {
        services.WithdrawFolder(path);
        return;
    }
    // The queue comes first: a file that leaves it meanwhile is then found as a task.
    services.shareQueue.RemovePaths(path);
    if (const RefPtr<CTask> task = services.tasks.FindTaskByPath(path)) {
        services.tasks.DeleteTask(task->Hash());
    }
}

void GetPublishProgress(const AdminServices& services, WireReader&, ByteBuffer& reply) {
    const PublishProgress progress = services.shareQueue.GetProgress();
    reply.AppendU32(progress.batchCount).AppendU32(progress.queuedCount);
}

// ---- Adding downloads

AdminCacheAddStatus AddAtNamedPath(const AdminServices& services, const InfoHash& hash, std::string path) {
    if (!IsStraightPath(path)) {
        return AdminCacheAddStatus::NotAdded;
    }
    if (!HasDriveLetter(path)) {
        if (!IsSafeFileName(path)) {
            return AdminCacheAddStatus::NotAdded;
        }
        const char drive = DriveTable::OfThisMachine().GetLargestFixedDrive().letter;
        if (drive == 'C') {
            return AdminCacheAddStatus::NoDataDrive;
        }
        path = MediaFolderOn(drive) + path;
    }
    services.adder.AddTaskByHash(hash, path);
    return services.tasks.HasTask(hash) ? AdminCacheAddStatus::Added : AdminCacheAddStatus::NotAdded;
}

AdminCacheAddStatus AddToCache(const AdminServices& services, const InfoHash& hash) {
    const CacheRoom room = MakeRoomInCache(services.tasks);
    switch (room.status) {
        case CacheRoom::Status::NoDrive:
            return AdminCacheAddStatus::NoDataDrive;
        case CacheRoom::Status::NothingToEvict:
            return AdminCacheAddStatus::NothingToEvict;
        case CacheRoom::Status::NoDriveAfterEviction:
            return AdminCacheAddStatus::NoDataDriveAfterEviction;
        case CacheRoom::Status::Ready:
        case CacheRoom::Status::BelowReserve:  // the provider may use the reserve, which a peer may not
            break;
    }
    const std::string path = CacheFilePath(room.drive, hash);
    if (auto existing = FindPathOnFixedDrives(path)) {
        services.shareQueue.AddPath(std::move(*existing));
        return AdminCacheAddStatus::AlreadyOnDisk;
    }
    if (services.adder.AddTaskByHash(hash, path)) {
        ++State().cacheTaskCount;
    }
    return services.tasks.HasTask(hash) ? AdminCacheAddStatus::Added : AdminCacheAddStatus::NotAdded;
}

void AddCacheTask(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const auto hash = ReadHash(in);
    const std::string path = ReadPath(in);
    if (!in.Ok()) {
        return;
    }
    auto status = AdminCacheAddStatus::NotAdded;
    if (hash) {
        status = GetCacheLibrary().IsLoaded() ? AddToCache(services, *hash)
                                              : AddAtNamedPath(services, *hash, path);
    }
    reply.AppendU32(static_cast<std::uint32_t>(status));
    reply.AppendU32(status == AdminCacheAddStatus::Added ? services.ids.GetId(*hash) : 0);
}

// The metafile's name becomes a name in the seeds folder, so neither path may take a detour.
AddedTorrent AddStraightTorrent(const AdminServices& services, std::string_view metafilePath,
                                std::string_view saveFolder) {
    if (!IsStraightPath(metafilePath)) {
        return {AddTorrentResult::BadMetafile};
    }
    if (!IsStraightPath(saveFolder)) {
        return {AddTorrentResult::NotCreated};
    }
    return services.adder.AddTaskFromTorrent(metafilePath, saveFolder);
}

void AddTorrentTask(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const std::string metafilePath = ReadPath(in, 2);
    const std::string saveFolder = ReadPath(in);
    if (!in.Ok()) {
        return;
    }
    const AddedTorrent added = AddStraightTorrent(services, metafilePath, saveFolder);
    reply.AppendU32(static_cast<std::uint32_t>(added.result));
    reply.AppendFixedText(added.result == AddTorrentResult::Added ? HashToHex(added.hash) : "",
                          InfoHash::kHexSize);
}

// ---- Changing tasks

void SwitchAllTasks(const AdminServices& services, TaskStateOp operation) {
    if (operation == TaskStateOp::Start) {
        services.tasks.RunAllTasks();
        services.hub.ResumeAllTasks();
    } else if (operation == TaskStateOp::Pause) {
        services.tasks.PauseAllTasks();
        services.hub.PauseAllTasks();
    }
}

void SwitchTaskState(const AdminServices& services, TaskStateOp operation, const InfoHash& hash) {
    services.tasks.SetTaskState(hash, operation);
    switch (operation) {
        case TaskStateOp::Start:
            services.hub.ResumeTask(hash);
            break;
        case TaskStateOp::Pause:
            services.hub.PauseTask(hash);
            break;
        case TaskStateOp::Delete:
            services.hub.CloseTask(hash);
            break;
        case TaskStateOp::PlayOnly:
            if (services.media.deleteAllChannels) {
                services.media.deleteAllChannels();
            }
            LogMessage(LOG_TRACE, "--Del All live Channel Finish.\n");
            services.hub.PauseAllTasks();
            LogMessage(LOG_TRACE, "--Pause All Task Finish.\n");
            services.hub.ResumeTask(hash);
            LogMessage(LOG_TRACE, "++Only Start the Play Task Finish.\n");
            break;
    }
}

void SetTaskState(const AdminServices& services, WireReader& in, ByteBuffer&) {
    const auto hash = ReadHash(in);
    const auto operation = static_cast<TaskStateOp>(in.U8());
    const bool all = in.U8() == 1;
    if (in.Ok() && all) {
        SwitchAllTasks(services, operation);
    } else if (in.Ok() && hash) {
        SwitchTaskState(services, operation, *hash);
    }
}

void SetTaskLimits(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const std::uint32_t id = in.U32();
    const TaskLimits limits{
        .upLimit = in.U8(),
        .npLimit = in.U8(),
        .srcLimit = in.U8(),
        .antiLeech = static_cast<FlagChange>(in.U8()),
        .antiDownload = static_cast<FlagChange>(in.U8()),
    };
    const std::string folder = ReadPath(in);
    if (!in.Ok()) {
        return;
    }
    // Here an unknown id names no task; in the next two commands it stands for the folder, like 0.
    if (const auto hash = services.ids.GetHash(id); hash || id == 0) {
        services.tasks.SetTaskLimits(hash, limits, folder);
    }
    reply.AppendU32(0);
}

void SetTaskFlags(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const std::uint32_t id = in.U32();
    const TaskFlags mask = in.U8();
    const TaskFlags values = in.U8();
    const std::string folder = ReadPath(in, 1);
    if (in.Ok()) {
        services.tasks.SetTaskFlags(mask, values, folder, services.ids.GetHash(id));
        reply.AppendU32(0);
    }
}

void SetAdPath(const AdminServices& services, WireReader& in, ByteBuffer&) {
    const std::uint32_t mode = in.U32();
    const std::string folder = ReadPath(in, 2);
    const std::string adText(in.CString());
    if (!in.Ok()) {
        return;
    }
    if (mode == kAdModeGlobalOn || mode == kAdModeGlobalOff) {
        Settings().strGlobalAdPath.Set(mode == kAdModeGlobalOn ? adText : "");
        Settings().bUseGlobalAdPath = mode == kAdModeGlobalOn;
    } else {
        services.tasks.RewriteAdUrls(folder, adText, services.ids.GetHash(mode));
    }
}

// ---- Questions about tasks

void CountDirTasks(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const std::string folder = ReadPath(in, 3);
    if (in.Ok()) {
        reply.AppendU32(static_cast<std::uint32_t>(services.tasks.CountTasksInDir(folder)));
    }
}

template <TaskListMode kMode>
void ListDirTasks(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const std::string folder = ReadPath(in, 7);
    if (in.Ok()) {
        const std::uint32_t count = services.tasks.WriteTasksByKind(kMode, folder, reply);
        reply.AppendU32(count);
    }
}

void ListTasks(const AdminServices& services, WireReader&, ByteBuffer& reply) {
    services.tasks.WriteActiveTasksStatus(reply);
}

template <bool (CTaskMgr::*kWrite)(const InfoHash&, ByteBuffer&) const>
void DescribeTask(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    if (const auto hash = ReadHash(in)) {
        (services.tasks.*kWrite)(*hash, reply);
    }
}

void GetTaskInfoById(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const std::uint32_t id = in.U32();
    in.Skip(4);
    if (const auto hash = services.ids.GetHash(id); hash && in.Ok()) {
        services.tasks.WriteTaskStatus(*hash, reply.AppendU32(0).AppendU32(id));
    }
}

void QueryExportLinks(const AdminServices& services, WireReader& in, ByteBuffer& reply) {
    const TaskPathFilter filter{.window = {in.U32(), in.U32()}, .options = in.U8(), .text = ReadPath(in, 2)};
    if (in.Ok() && filter.options == 0) {
        services.tasks.ListSharedTasks(reply);
    } else if (in.Ok()) {
        services.tasks.QueryTasksByPath(filter, reply);
    }
}

// ---- The server as a whole

void GetStatus(const AdminServices& services, WireReader&, ByteBuffer& reply) {
    services.GetStatus().AppendTo(reply);
}

void SetSwitches(std::string_view text, bool on) {
    const auto names = [text](std::string_view name) { return text.find(name, 1) != kNotFound; };
    if (names(kAdminSwitchGlobalUpLimit)) {
        Settings().bUseGlobalUpLimitMode = on;
    }
    if (names(kAdminSwitchSuspendService)) {
        State().serviceSuspended = on;
    }
}

// The console writes "main.ini" itself.
void SetGlobalConfig(const AdminServices&, WireReader& in, ByteBuffer& reply) {
    const std::uint8_t upLimit = in.U8();
    const std::uint8_t npLimit = in.U8();
    const std::uint8_t srcLimit = in.U8();
    in.Skip(3);
    const std::uint16_t htpLimit = in.U16Le();
    const std::string_view text = in.CString();
    if (!in.Ok()) {
        return;
    }
    if (text.find(kAdminSwitchMark) != kNotFound) {
        SetSwitches(text, upLimit != 0);
    } else {
        Settings().upLimit = upLimit;
        Settings().npLimit = npLimit;
        Settings().srcLimit = srcLimit;
        Settings().htpLimit = htpLimit;
        // Players key their requests with the first 19 bytes, even where that splits a character.
        Settings().protectPwd.Set(std::string(text.substr(0, kMaxProtectPasswordSize)));
    }
    reply.AppendU32(0);
}

void ReloadIpRules(const AdminServices& services, WireReader&, ByteBuffer& reply) {
    services.ipRules.LoadIpRules();
    reply.AppendU32(0);
}

void ReloadDomainRules(const AdminServices& services, WireReader&, ByteBuffer& reply) {
    services.domainRules.LoadDomainRules();
    reply.AppendU32(0);
}

struct Command {
    AdminCmdCode code;
    void (*handle)(const AdminServices&, WireReader&, ByteBuffer&);
};

constexpr Command kCommands[] = {
    {ADMIN_CMD_COUNT_DIR_TASKS, CountDirTasks},
    {ADMIN_CMD_PUBLISH_PATH, PublishPath},
    {ADMIN_CMD_UNPUBLISH_PATH, UnpublishPath},
    {ADMIN_CMD_RELOAD_IP_RULES, ReloadIpRules},
    {ADMIN_CMD_SET_GLOBAL_CONFIG, SetGlobalConfig},
    {ADMIN_CMD_SET_TASK_LIMITS, SetTaskLimits},
    {ADMIN_CMD_ADD_CACHE_TASK, AddCacheTask},
    {ADMIN_CMD_ADD_TORRENT_TASK, AddTorrentTask},
    {ADMIN_CMD_SET_TASK_STATE, SetTaskState},
    {ADMIN_CMD_LIST_DIR_TASKS_ACTIVE, ListDirTasks<TaskListMode::Active>},
    {ADMIN_CMD_LIST_TASK_PEERS, DescribeTask<&CTaskMgr::WritePeerList>},
    {ADMIN_CMD_QUERY_EXPORT_LINKS, QueryExportLinks},
    {ADMIN_CMD_GET_STATUS, GetStatus},
    {ADMIN_CMD_LIST_TASKS, ListTasks},
    {ADMIN_CMD_LIST_TASK_FILES, DescribeTask<&CTaskMgr::WriteFileList>},
    {ADMIN_CMD_LIST_DIR_DOWNLOADS, ListDirTasks<TaskListMode::Downloads>},
    {ADMIN_CMD_LIST_DIR_SHARES, ListDirTasks<TaskListMode::UnfinishedShares>},
    {ADMIN_CMD_SET_AD_PATH, SetAdPath},
    {ADMIN_CMD_SET_TASK_FLAGS, SetTaskFlags},
    {ADMIN_CMD_GET_TASK_INFO, DescribeTask<&CTaskMgr::WriteTaskStatus>},
    {ADMIN_CMD_GET_TASK_INFO_BY_ID, GetTaskInfoById},
    {ADMIN_CMD_RELOAD_DN_RULES, ReloadDomainRules},
    {ADMIN_CMD_LIST_TASKS_2, ListTasks},
    {ADMIN_CMD_SET_TASK_STATE_2, SetTaskState},
    {ADMIN_CMD_GET_PUBLISH_PROGRESS, GetPublishProgress},
};

}  // namespace

void RegisterAdminCmdHandlers(AdminCmdRegistry& registry, const AdminServices& services) {
    for (const Command& command : kCommands) {
        registry.try_emplace(command.code, std::bind_front(command.handle, std::cref(services)));
    }
}

}  // namespace vantrel

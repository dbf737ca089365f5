// The object behind ILintrove. Its operations are split by concern: client.cpp has the connection,
// and client_commands.cpp, client_lists.cpp and client_links.cpp the rest.
//
// Any thread may call it. `lock_` guards the command socket for a whole exchange or connect, and the
// play state; it is taken before the downloader's lock, never after.
#pragma once

#include <atomic>
#include <string>

#include "common/lock.h"
#include "netlib/admin_exchange.h"
#include "netlib/links/downloader.h"
#include "netlib/links/link_import.h"
#include "netlib/lintrove.h"

namespace vantrel::netlib {

class CLintrove final : public ILintrove {
public:
    enum class Launch { No, IfAbsent };
    bool Connect(Launch launch);
    void Disconnect();
    bool DisconnectAndStopServer();

    NetErrorCode ReloadIpRules() override;
    NetErrorCode ReloadDomainRules() override;
    NetErrorCode SetGlobalConfig(const char* text, std::uint8_t upLimit, std::uint8_t npLimit,
                                 std::uint8_t srcLimit, std::uint8_t htpPort, std::uint8_t htpLimit) override;
    NetErrorCode SetTaskLimits(std::uint32_t id, const char* path, std::uint8_t upLimit, std::uint8_t npLimit,
                               std::uint8_t srcLimit, std::uint8_t antiLeechOp,
                               std::uint8_t antiDownloadOp) override;
    NetErrorCode SetAdPath(std::uint32_t networkOrderMode, const char* path, const char* adText) override;
    NetErrorCode SetTaskFlags(std::uint32_t networkOrderId, const char* path, std::uint8_t mask,
                              std::uint8_t values) override;
    NetErrorCode PublishPath(const char* path, const char* adText) override;
    NetErrorCode UnpublishPath(const char* path) override;
    NetErrorCode GetPublishProgress(std::uint32_t* batchSize, std::uint32_t* stillQueued) override;
    NetErrorCode GetServerStatus(ServerStatus* status) override;
    NetErrorCode GetLocalIp(char* address) override;
    NetErrorCode SetTaskState(const char* hash, std::uint8_t op, std::uint8_t all) override;
    NetErrorCode DeleteTask(const char* hash) override;
    NetErrorCode PauseTask(const char* hash, std::uint8_t all) override;
    NetErrorCode StartTask(const char* hash, std::uint8_t all) override;
    NetErrorCode CountDirTasks(const char* path, std::uint32_t* count) override;
    NetErrorCode Reserved(std::uint32_t, std::uint32_t, std::uint32_t) override { return NET_OK; }

    NetErrorCode ListTaskFiles(const char* hash, TaskFileEntry* entries, std::uint32_t* size,
                               std::uint32_t* count) override;
    NetErrorCode ListDirActiveTasks(std::uint32_t reserved, const char* path, DirTaskEntry* entries,
                                    std::uint32_t* size, std::uint32_t* count) override;
    NetErrorCode ListDirDownloads(std::uint32_t reserved, const char* path) override;
    NetErrorCode ListDirShares(std::uint32_t reserved, const char* path) override;
    NetErrorCode ListTasks(TaskInfoEntry* entries, std::uint32_t* size, std::uint32_t* count) override;
    NetErrorCode ListTaskPeers(const char* hash, PeerEntry* entries, std::uint32_t* size,
                               std::uint32_t* count) override;
    NetErrorCode GetTaskInfo(const char* hash, TaskInfoEntry* entry) override;
    NetErrorCode ParseTorrentFile(const char* path, char* hash, TaskFileEntry* entries,
                                  std::uint32_t* count) override;

    NetErrorCode ExportLinks(const char* text, bool sorted, std::uint32_t startTime, std::uint32_t endTime,
                             std::uint8_t condition, LinkForm linkForm, NameForm nameForm) override;
    NetErrorCode AddTaskByLink(const char* link, char* hash, char* adAddress) override;
    NetErrorCode SetSource(const char* text) override;
    NetErrorCode PlayTask(const char* hash, std::int32_t playValue) override;
    NetErrorCode ReadTaskData(const char* hash, std::int32_t playValue, void* buffer, std::uint32_t offsetLow,
                              std::int32_t offsetHigh, std::uint32_t size, std::uint32_t* count) override;
    NetErrorCode CheckPlayTask(const char* hash, std::uint32_t, std::uint32_t) override;

private:
    struct PlayState {
        std::string hash;
        std::int32_t playValue = 0;
    };

    bool ConnectCommandPort();

    // NET_OK when there is a connection and the arguments are good.
    NetErrorCode Check(bool argumentsGood) const;
    // Whether there are 40 characters at `hash`, and those characters.
    static bool IsHash(const char* hash);
    static std::string HashText(const char* hash) { return {hash, kHashTextSize}; }

    AdminReply Exchange(AdminCmdCode command, const ByteBuffer& payload, const ReplyFaults& faults = {});
    NetErrorCode SendTaskState(AdminCmdCode command, const char* hash, TaskStateOp op, bool all);
    AdminReply ListDir(AdminCmdCode command, std::uint32_t reserved, const char* path,
                       const ReplyFaults& faults);

    ImportResult Import(const std::string& link);
    ImportResult AddTorrentTask(const std::string& path);
    ImportResult StartLocalDownload(const std::string& address);
    bool IsLocalDownload(const char* hash) const { return HashText(hash) == localDownloadHash_.Get(); }

    CLock lock_;
    platform::Socket commandSocket_;
    PlayState playState_;

    std::atomic<bool> connected_ = false;
    std::atomic<std::uint16_t> playerHttpPort_ = 0;
    Guarded<std::string> source_;
    // The key of the latest download, which is the only one that a host can read or delete.
    Guarded<std::string> localDownloadHash_;
    Downloader downloader_;
};

}  // namespace vantrel::netlib

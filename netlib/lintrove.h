// Lintrove, the library through which a program administers the server on the same machine: its nine
// exports and the interface behind them. This is the one header that a host includes.
//
// Any thread may call an operation; the object's lock keeps their exchanges apart. Texts are GBK and
// paths are full Windows paths. Hosts are built apart from the library, so the order of the virtual
// functions never changes.
#pragma once

#include <cstdint>

#include "netlib/entries.h"
#include "netlib/error_code.h"

namespace vantrel::netlib {

inline constexpr int kLintroveVersion = 2000001;

enum class LinkForm : std::uint8_t { Http = 0, Rezo = 1, Zelk = 2 };

// What an exported link shows of "D:\films\a.mp4": "a.mp4", "films\a.mp4" or all of it.
enum class NameForm : std::uint8_t { FileName = 0, WithoutDrive = 1, FullPath = 2 };

// Unless it says otherwise, an operation needs a connection (-10) and all its pointers (-5). A failed
// exchange leaves the object connected; the host recovers with _Net_ConnectRemoteSever.
//
// In the list operations `size` holds the bytes at `entries`. When they are too few, it receives the
// number needed and the result is -15.
class ILintrove {
public:
    // The server reads "ip.rule" or "dn.rule" again.
    virtual NetErrorCode ReloadIpRules() = 0;
    virtual NetErrorCode ReloadDomainRules() = 0;

    // `text` is the protection password, or "cmd:" and the name of a switch whose value is `upLimit`.
    // `upLimit` counts units of 4 KB/s. The server takes no notice of `htpPort`.
    virtual NetErrorCode SetGlobalConfig(const char* text, std::uint8_t upLimit, std::uint8_t npLimit,
                                         std::uint8_t srcLimit, std::uint8_t htpPort,
                                         std::uint8_t htpLimit) = 0;

    // Id 0 means every task under the path. An operation is 1 to set the flag and 2 to clear it.
    virtual NetErrorCode SetTaskLimits(std::uint32_t id, const char* path, std::uint8_t upLimit,
                                       std::uint8_t npLimit, std::uint8_t srcLimit, std::uint8_t antiLeechOp,
                                       std::uint8_t antiDownloadOp) = 0;

    // These two take their number in network order. The mode is 1 to turn the global ad on, 2 to turn
    // it off, 0 for the tasks under the path, or a task's id.
    virtual NetErrorCode SetAdPath(std::uint32_t networkOrderMode, const char* path, const char* adText) = 0;
    virtual NetErrorCode SetTaskFlags(std::uint32_t networkOrderId, const char* path, std::uint8_t mask,
                                      std::uint8_t values) = 0;

    // A folder ends with a backslash. `adText` may be null.
    virtual NetErrorCode PublishPath(const char* path, const char* adText) = 0;
    virtual NetErrorCode UnpublishPath(const char* path) = 0;
    virtual NetErrorCode GetPublishProgress(std::uint32_t* batchSize, std::uint32_t* stillQueued) = 0;

    // Writes the links of the matching files to a new file in "export" beside the host program and shows
    // it in Explorer. `condition` is 0 for every file, or the sum of 1 (`text` is a path), 2 (published
    // between the two times) and 4 (`text` is part of the name). `sorted` has no effect.
    virtual NetErrorCode ExportLinks(const char* text, bool sorted, std::uint32_t startTime,
                                     std::uint32_t endTime, std::uint8_t condition, LinkForm linkForm,
                                     NameForm nameForm) = 0;

    virtual NetErrorCode GetServerStatus(ServerStatus* status) = 0;

    // Needs no connection. Writes no terminator, so pass kLocalIpSize zeroed bytes.
    virtual NetErrorCode GetLocalIp(char* address) = 0;

    virtual NetErrorCode ListTaskFiles(const char* hash, TaskFileEntry* entries, std::uint32_t* size,
                                       std::uint32_t* count) = 0;

    // The tasks of that folder, or with a null or empty path all tasks that have peers.
    virtual NetErrorCode ListDirActiveTasks(std::uint32_t reserved, const char* path, DirTaskEntry* entries,
                                            std::uint32_t* size, std::uint32_t* count) = 0;

    // These two ask the server and discard its answer.
    virtual NetErrorCode ListDirDownloads(std::uint32_t reserved, const char* path) = 0;
    virtual NetErrorCode ListDirShares(std::uint32_t reserved, const char* path) = 0;

    // `op` is 1 start, 2 pause, 3 delete or 4 play only. Where `all` is set, `hash` may be null.
    virtual NetErrorCode SetTaskState(const char* hash, std::uint8_t op, std::uint8_t all) = 0;

    // Makes a task of a "zelk://", "rezo://" or HTTP link or of a metafile's path; any other HTTP or FTP
    // address the library downloads itself. `adAddress` is null, or kAdAddressSize zeroed bytes.
    virtual NetErrorCode AddTaskByLink(const char* link, char* hash, char* adAddress) = 0;

    virtual NetErrorCode DeleteTask(const char* hash) = 0;
    virtual NetErrorCode PauseTask(const char* hash, std::uint8_t all) = 0;
    virtual NetErrorCode StartTask(const char* hash, std::uint8_t all) = 0;

    // The server runs this task and pauses the others.
    virtual NetErrorCode PlayTask(const char* hash, std::int32_t playValue) = 0;

    virtual NetErrorCode CountDirTasks(const char* path, std::uint32_t* count) = 0;

    // The tasks that are being downloaded.
    virtual NetErrorCode ListTasks(TaskInfoEntry* entries, std::uint32_t* size, std::uint32_t* count) = 0;
    virtual NetErrorCode ListTaskPeers(const char* hash, PeerEntry* entries, std::uint32_t* size,
                                       std::uint32_t* count) = 0;

    // Reads from the file that the library downloads itself. Bytes that have not arrived give -11, and
    // the download turns to them. For the task being played the result is 0 and nothing is read.
    virtual NetErrorCode ReadTaskData(const char* hash, std::int32_t playValue, void* buffer,
                                      std::uint32_t offsetLow, std::int32_t offsetHigh, std::uint32_t size,
                                      std::uint32_t* count) = 0;

    // Does nothing, connected or not.
    virtual NetErrorCode Reserved(std::uint32_t, std::uint32_t, std::uint32_t) = 0;

    // 0 for the task being played, -21 for the library's own download, -5 for any other hash.
    virtual NetErrorCode CheckPlayTask(const char* hash, std::uint32_t, std::uint32_t) = 0;

    virtual NetErrorCode GetTaskInfo(const char* hash, TaskInfoEntry* entry) = 0;

    // Lists the files of a foreign metafile; needs no connection. `count` holds the room in entries and
    // receives the number of files.
    virtual NetErrorCode ParseTorrentFile(const char* path, char* hash, TaskFileEntry* entries,
                                          std::uint32_t* count) = 0;

    // The text that link requests carry as their source from now on.
    virtual NetErrorCode SetSource(const char* text) = 0;

    // For the library alone: a host calls _ClearLintrove.
    virtual ~ILintrove() = default;
};

}  // namespace vantrel::netlib

// NOLINTBEGIN(bugprone-reserved-identifier): hosts import these names
extern "C" {

// Creates an object that is not yet connected and also stores it in `*object`. Null on failure.
vantrel::netlib::ILintrove* _InitLintrove(vantrel::netlib::ILintrove** object);

// Stops every download and destroys the object, which may be null. No other call may be under way.
int _ClearLintrove(vantrel::netlib::ILintrove* object);

// Drops any connection and makes a new one. Without a server it gives up after five to ten seconds.
bool _Net_ConnectRemoteSever(vantrel::netlib::ILintrove* object);
bool _Net_DisConnectRemoteSever(vantrel::netlib::ILintrove* object);

// Both start the installed service and then connect; the second gives 0 or -1.
bool _Net_StartRemoteService(vantrel::netlib::ILintrove* object);
int _ReInitLintrove(vantrel::netlib::ILintrove* object);

// Disconnects and ends the server's process. False when there is none, or it could not be ended.
bool _Net_StopRemoteService(vantrel::netlib::ILintrove* object);

// The static GBK text of a NetErrorCode. The sign is ignored.
const char* _Net_GetErrorMsg(int code);

int _Version();
}
// NOLINTEND(bugprone-reserved-identifier)

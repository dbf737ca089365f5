// What the server and the admin library agree on: the frame, the command codes and the fixed replies.
// docs/formats/admin-protocol.md has the payload of every command. Nothing here holds state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/wire.h"

namespace vantrel {

// On the loopback interface only. When it is taken, [NET_MOD] cmdPort of "main.ini" names the one in use.
inline constexpr std::uint16_t kAdminPort = 18580;

enum AdminCmdCode : std::uint32_t {
    ADMIN_CMD_COUNT_DIR_TASKS = 1025,
    ADMIN_CMD_PUBLISH_PATH = 1026,
    ADMIN_CMD_UNPUBLISH_PATH = 1027,
    ADMIN_CMD_RELOAD_IP_RULES = 1028,
    ADMIN_CMD_SET_GLOBAL_CONFIG = 1029,
    ADMIN_CMD_SET_TASK_LIMITS = 1030,
    ADMIN_CMD_ADD_CACHE_TASK = 1031,
    ADMIN_CMD_ADD_TORRENT_TASK = 1032,
    ADMIN_CMD_SET_TASK_STATE = 1033,
    ADMIN_CMD_LIST_DIR_TASKS_ACTIVE = 1034,
    ADMIN_CMD_LIST_TASK_PEERS = 1035,
    ADMIN_CMD_QUERY_EXPORT_LINKS = 1036,
    ADMIN_CMD_GET_STATUS = 1037,
    ADMIN_CMD_LIST_TASKS = 1038,
    ADMIN_CMD_LIST_TASK_FILES = 1039,
    ADMIN_CMD_LIST_DIR_DOWNLOADS = 1041,
    ADMIN_CMD_LIST_DIR_SHARES = 1042,
    ADMIN_CMD_SET_AD_PATH = 1044,
    ADMIN_CMD_SET_TASK_FLAGS = 1046,
    ADMIN_CMD_GET_TASK_INFO = 1048,
    ADMIN_CMD_GET_TASK_INFO_BY_ID = 1051,
    ADMIN_CMD_RELOAD_DN_RULES = 1052,
    ADMIN_CMD_LIST_TASKS_2 = 1054,
    ADMIN_CMD_SET_TASK_STATE_2 = 1365,
    ADMIN_CMD_GET_PUBLISH_PROGRESS = 1366,
};

// The head of every request and reply. A reply repeats the command of its request.
struct AdminFrameHeader {
    static constexpr std::size_t kSize = 8;

    std::uint32_t totalLength = 0;  // the head included
    std::uint32_t command = 0;

    static AdminFrameHeader Read(WireReader& in) { return {.totalLength = in.U32(), .command = in.U32()}; }
};

// The server closes a connection that announces more. Replies have no such bound.
inline constexpr std::size_t kMaxAdminRequestSize = 65536;

inline Bytes MakeAdminFrame(std::uint32_t command, ByteSpan payload) {
    const std::size_t size = AdminFrameHeader::kSize + payload.size();
    ByteBuffer frame(size);
    return frame.AppendU32(static_cast<std::uint32_t>(size)).AppendU32(command).Append(payload).Release();
}

// The reply to ADMIN_CMD_GET_STATUS.
struct ServerStatusBlock {
    static constexpr std::size_t kSize = 76;
    static constexpr std::size_t kReservedSize = 24;

    // The parts of `connectionState`.
    static constexpr std::uint8_t kStateAlwaysSet = 0x20;
    static constexpr std::uint8_t kStateLoggedIn = 0x10;
    static constexpr std::uint8_t kStateNatTypeMask = 0x0F;

    std::array<std::byte, 20> clientId{};
    std::uint32_t uploadedMiB = 0;
    std::uint32_t downloadedMiB = 0;
    std::uint32_t uploadSpeed = 0;  // bytes a second
    std::uint32_t downloadSpeed = 0;
    std::uint32_t taskCount = 0;
    std::uint32_t registeredTaskCount = 0;
    std::uint16_t htpPort = 0;
    std::uint16_t htpLimit = 0;
    std::uint8_t upLimit = 0;  // in units of 4 KB/s
    std::uint8_t npLimit = 0;
    std::uint8_t srcLimit = 0;
    std::uint8_t connectionState = 0;

    // The two 16-bit fields are little-endian, unlike the rest of the reply.
    void AppendTo(ByteBuffer& out) const {
        out.Append(clientId).AppendU32(uploadedMiB).AppendU32(downloadedMiB);
        out.AppendU32(uploadSpeed).AppendU32(downloadSpeed);
        out.AppendU32(taskCount).AppendU32(registeredTaskCount);
        out.AppendU16Le(htpPort).AppendU16Le(htpLimit);
        out.AppendU8(upLimit).AppendU8(npLimit).AppendU8(srcLimit).AppendU8(connectionState);
        out.AppendZeros(kReservedSize);
    }

    static std::optional<ServerStatusBlock> Parse(ByteSpan payload) {
        WireReader in(payload);
        const ServerStatusBlock block{
            .clientId = in.Array<20>(),
            .uploadedMiB = in.U32(),
            .downloadedMiB = in.U32(),
            .uploadSpeed = in.U32(),
            .downloadSpeed = in.U32(),
            .taskCount = in.U32(),
            .registeredTaskCount = in.U32(),
            .htpPort = in.U16Le(),
            .htpLimit = in.U16Le(),
            .upLimit = in.U8(),
            .npLimit = in.U8(),
            .srcLimit = in.U8(),
            .connectionState = in.U8(),
        };
        in.Skip(kReservedSize);
        return in.Ok() ? std::optional(block) : std::nullopt;
    }
};

// The reply to ADMIN_CMD_GET_PUBLISH_PROGRESS: two u32.
struct PublishProgress {
    std::uint32_t batchCount = 0;
    // Does not include the file that is being hashed.
    std::uint32_t queuedCount = 0;
};

// The first field of the reply to ADMIN_CMD_ADD_CACHE_TASK.
enum class AdminCacheAddStatus : std::uint32_t {
    Added = 0,
    NoDataDrive = 1,
    NothingToEvict = 2,
    NoDataDriveAfterEviction = 3,
    AlreadyOnDisk = 5,  // and queued for publishing instead
    NotAdded = 7,
};

// The first field of the reply to ADMIN_CMD_ADD_TORRENT_TASK.
enum class AddTorrentResult : std::int32_t {
    Added = 0,
    BadMetafile = -1,
    DiskFull = -2,
    NotCreated = -3,
    AlreadyExists = -4,
};

// The operation of ADMIN_CMD_SET_TASK_STATE.
enum class TaskStateOp : std::uint8_t { Start = 1, Pause = 2, Delete = 3, PlayOnly = 4 };

// The first field of ADMIN_CMD_SET_AD_PATH. Every other value is a task's id or, when no task has
// it, stands for the tasks under the folder.
inline constexpr std::uint32_t kAdModeFolder = 0;
inline constexpr std::uint32_t kAdModeGlobalOn = 1;
inline constexpr std::uint32_t kAdModeGlobalOff = 2;

// A text of ADMIN_CMD_SET_GLOBAL_CONFIG that holds the mark is no password: it names a switch, which
// the command's first byte turns on or off.
inline constexpr std::string_view kAdminSwitchMark = "cmd:";
inline constexpr std::string_view kAdminSwitchGlobalUpLimit = "global_up_limit_set";
inline constexpr std::string_view kAdminSwitchSuspendService = "global_service_state_set";
inline constexpr std::size_t kMaxProtectPasswordSize = 19;

}  // namespace vantrel

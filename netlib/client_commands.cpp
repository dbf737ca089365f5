#include <cstring>

#include "netlib/client.h"

namespace vantrel::netlib {
namespace {

constexpr ReplyFaults kNoHeadIsFailure{.noHead = NET_ERR_FAILED};
// Any whole head counts as the server's acknowledgement.
constexpr ReplyFaults kAnyCommand{.otherCommand = NET_OK};

// For the replies whose payload is one u32 that means nothing.
NetErrorCode Acknowledged(const AdminReply& reply) {
    return reply.payload.size() < sizeof(std::uint32_t) ? reply.Shortfall() : NET_OK;
}

ServerStatus ToEntry(const ServerStatusBlock& block) {
    ServerStatus status{
        .uploadedMegabytes = block.uploadedMiB,
        .downloadedMegabytes = block.downloadedMiB,
        .uploadRate = block.uploadSpeed,
        .downloadRate = block.downloadSpeed,
        .taskCount = block.taskCount,
        .registeredTaskCount = block.registeredTaskCount,
        .htpPort = block.htpPort,
        .htpLimit = block.htpLimit,
        .upLimit = block.upLimit,
        .npLimit = block.npLimit,
        .srcLimit = block.srcLimit,
        .connectionState = block.connectionState,
    };
    std::memcpy(status.clientId, block.clientId.data(), sizeof status.clientId);
    return status;
}

}  // namespace

NetErrorCode CLintrove::ReloadIpRules() {
    if (const NetErrorCode refusal = Check(true)) {
        return refusal;
    }
    return Acknowledged(Exchange(ADMIN_CMD_RELOAD_IP_RULES, {}, kNoHeadIsFailure));
}

NetErrorCode CLintrove::ReloadDomainRules() {
    if (const NetErrorCode refusal = Check(true)) {
        return refusal;
    }
    return Acknowledged(Exchange(ADMIN_CMD_RELOAD_DN_RULES, {}, kNoHeadIsFailure));
}

NetErrorCode CLintrove::SetGlobalConfig(const char* text, std::uint8_t upLimit, std::uint8_t npLimit,
                                        std::uint8_t srcLimit, std::uint8_t htpPort, std::uint8_t htpLimit) {
    if (const NetErrorCode refusal = Check(text != nullptr)) {
        return refusal;
    }
    ByteBuffer request;
    request.AppendU8(upLimit).AppendU8(npLimit).AppendU8(srcLimit).AppendZeros(1);
    request.AppendU16Le(htpPort).AppendU16Le(htpLimit).AppendCString(text);
    return Acknowledged(Exchange(ADMIN_CMD_SET_GLOBAL_CONFIG, request, kNoHeadIsFailure));
}

NetErrorCode CLintrove::SetTaskLimits(std::uint32_t id, const char* path, std::uint8_t upLimit,
                                      std::uint8_t npLimit, std::uint8_t srcLimit, std::uint8_t antiLeechOp,
                                      std::uint8_t antiDownloadOp) {
    if (const NetErrorCode refusal = Check(path != nullptr)) {
        return refusal;
    }
    ByteBuffer request;
    request.AppendU32(id).AppendU8(upLimit).AppendU8(npLimit).AppendU8(srcLimit);
    request.AppendU8(antiLeechOp).AppendU8(antiDownloadOp).AppendCString(path);
    return Exchange(ADMIN_CMD_SET_TASK_LIMITS, request, kAnyCommand).code;
}

NetErrorCode CLintrove::SetAdPath(std::uint32_t networkOrderMode, const char* path, const char* adText) {
    if (const NetErrorCode refusal = Check(path != nullptr && adText != nullptr)) {
        return refusal;
    }
    ByteBuffer request;
    request.Append(AsStored(networkOrderMode)).AppendZeros(2).AppendCString(path).AppendCString(adText);
    return Exchange(ADMIN_CMD_SET_AD_PATH, request, kAnyCommand).code;
}

NetErrorCode CLintrove::SetTaskFlags(std::uint32_t networkOrderId, const char* path, std::uint8_t mask,
                                     std::uint8_t values) {
    if (const NetErrorCode refusal = Check(path != nullptr)) {
        return refusal;
    }
    ByteBuffer request;
    request.Append(AsStored(networkOrderId))
        .AppendU8(mask)
        .AppendU8(values)
        .AppendZeros(1)
        .AppendCString(path);
    return Acknowledged(Exchange(ADMIN_CMD_SET_TASK_FLAGS, request, kNoHeadIsFailure));
}

NetErrorCode CLintrove::PublishPath(const char* path, const char* adText) {
    if (const NetErrorCode refusal = Check(path != nullptr)) {
        return refusal;
    }
    const std::string text = adText == nullptr ? path : std::string(path) + "|" + adText;
    return Exchange(ADMIN_CMD_PUBLISH_PATH, ByteBuffer().AppendZeros(3).AppendCString(text), kAnyCommand)
        .code;
}

NetErrorCode CLintrove::UnpublishPath(const char* path) {
    if (const NetErrorCode refusal = Check(path != nullptr)) {
        return refusal;
    }
    return Exchange(ADMIN_CMD_UNPUBLISH_PATH, ByteBuffer().AppendZeros(3).AppendCString(path), kAnyCommand)
        .code;
}

NetErrorCode CLintrove::GetPublishProgress(std::uint32_t* batchSize, std::uint32_t* stillQueued) {
    if (const NetErrorCode refusal = Check(batchSize != nullptr && stillQueued != nullptr)) {
        return refusal;
    }
    const AdminReply reply = Exchange(ADMIN_CMD_GET_PUBLISH_PROGRESS, {});
    WireReader in(reply.payload);
    const PublishProgress progress{.batchCount = in.U32(), .queuedCount = in.U32()};
    if (!in.Ok()) {
        return reply.Shortfall();
    }
    *batchSize = progress.batchCount;
    *stillQueued = progress.queuedCount;
    return NET_OK;
}

NetErrorCode CLintrove::GetServerStatus(ServerStatus* status) {
    if (const NetErrorCode refusal = Check(status != nullptr)) {
        return refusal;
    }
    const AdminReply reply = Exchange(ADMIN_CMD_GET_STATUS, {});
    const auto block = ServerStatusBlock::Parse(reply.payload);
    if (!block) {
        return reply.Shortfall();
    }
    *status = ToEntry(*block);
    return NET_OK;
}

NetErrorCode CLintrove::CountDirTasks(const char* path, std::uint32_t* count) {
    if (const NetErrorCode refusal = Check(path != nullptr && count != nullptr)) {
        return refusal;
    }
    const AdminReply reply = Exchange(ADMIN_CMD_COUNT_DIR_TASKS,
                                      ByteBuffer().AppendZeros(3).AppendCString(path), kNoHeadIsFailure);
    WireReader in(reply.payload);
    const std::uint32_t tasks = in.U32();
    if (!in.Ok()) {
        return reply.Shortfall();
    }
    *count = tasks;
    return NET_OK;
}

NetErrorCode CLintrove::GetLocalIp(char* address) {
    if (address == nullptr) {
        return NET_ERR_BAD_ARGUMENT;
    }
    const std::string name = platform::LocalHostName();
    const auto found = name.empty() ? std::nullopt : platform::Resolve(name);
    if (!found) {
        return NET_ERR_FAILED;
    }
    found->ToString().copy(address, kLocalIpSize - 1);
    return NET_OK;
}

NetErrorCode CLintrove::SetTaskState(const char* hash, std::uint8_t op, std::uint8_t all) {
    return SendTaskState(ADMIN_CMD_SET_TASK_STATE_2, hash, static_cast<TaskStateOp>(op), all != 0);
}

NetErrorCode CLintrove::DeleteTask(const char* hash) {
    if (Check(IsHash(hash)) == NET_OK && IsLocalDownload(hash)) {
        downloader_.StopDownload(HashText(hash));
        return NET_OK;
    }
    return SendTaskState(ADMIN_CMD_SET_TASK_STATE, hash, TaskStateOp::Delete, false);
}

NetErrorCode CLintrove::PauseTask(const char* hash, std::uint8_t all) {
    return SendTaskState(ADMIN_CMD_SET_TASK_STATE, hash, TaskStateOp::Pause, all != 0);
}

NetErrorCode CLintrove::StartTask(const char* hash, std::uint8_t all) {
    return SendTaskState(ADMIN_CMD_SET_TASK_STATE, hash, TaskStateOp::Start, all != 0);
}

NetErrorCode CLintrove::SendTaskState(AdminCmdCode command, const char* hash, TaskStateOp op, bool all) {
    if (const NetErrorCode refusal = Check(all || IsHash(hash))) {
        return refusal;
    }
    ByteBuffer request;
    request.AppendText(all ? std::string(kHashTextSize, '\0') : HashText(hash));
    request.AppendU8(static_cast<std::uint8_t>(op)).AppendU8(all ? 1 : 0);
    return Exchange(command, request).code;
}

}  // namespace vantrel::netlib

#include "common/path.h"
#include "common/text.h"
#include "netlib/client.h"
#include "netlib/links/link_export.h"
#include "netlib/links/link_text.h"
#include "netlib/list_replies.h"
#include "netlib/settings.h"
#include "platform/file.h"

namespace vantrel::netlib {
namespace {

constexpr ReplyFaults kExportFaults{.noHead = NET_ERR_FAILED, .cutPayload = NET_ERR_FAILED};
constexpr std::size_t kMaxDownloadAddressSize = 250;

NetErrorCode ToErrorCode(AddTorrentResult result) {
    switch (result) {
        case AddTorrentResult::Added:
            return NET_OK;
        case AddTorrentResult::BadMetafile:
            return NET_ERR_BAD_TORRENT;
        case AddTorrentResult::DiskFull:
            return NET_ERR_DISK_FULL;
        case AddTorrentResult::NotCreated:
            return NET_ERR_CREATE_TASK;
        case AddTorrentResult::AlreadyExists:
            return NET_ERR_TASK_EXISTS;
    }
    return NET_ERR_FAILED;
}

}  // namespace

NetErrorCode CLintrove::ExportLinks(const char* text, bool /*sorted*/, std::uint32_t startTime,
                                    std::uint32_t endTime, std::uint8_t condition, LinkForm linkForm,
                                    NameForm nameForm) {
    if (const NetErrorCode refusal = Check(text != nullptr && linkForm <= LinkForm::Zelk)) {
        return refusal;
    }
    ByteBuffer request;
    request.AppendU32(startTime).AppendU32(endTime).AppendU8(condition).AppendZeros(2).AppendCString(text);

    // Held to the end: two exports in one second write the same file.
    const CAutoLock lock(lock_);
    const AdminReply reply = Exchange(ADMIN_CMD_QUERY_EXPORT_LINKS, request, kExportFaults);
    if (reply.payload.empty()) {
        return reply.code == NET_OK ? NET_ERR_EXPORT_EMPTY : reply.code;
    }
    const auto records = ReadExportRecords(reply.payload);
    return records ? WriteExportFile(HostFolder(), *records, ReadLinkStyle(linkForm, nameForm))
                   : NET_ERR_FAILED;
}

NetErrorCode CLintrove::AddTaskByLink(const char* link, char* hash, char* adAddress) {
    if (const NetErrorCode refusal = Check(link != nullptr && hash != nullptr && !HasLineBreak(link))) {
        return refusal;
    }
    const ImportResult result = Import(link);
    result.hash.copy(hash, kHashTextSize);
    if (adAddress != nullptr) {
        CutTo(result.adAddress, kAdAddressSize - 1).copy(adAddress, kAdAddressSize - 1);
    }
    return result.code;
}

ImportResult CLintrove::Import(const std::string& link) {
    const ImportContext context{.playerHttpPort = playerHttpPort_, .source = source_.Get()};
    switch (ClassifyLink(link)) {
        case LinkKind::Zelk:
            return ImportZelkLink(link, context);
        case LinkKind::HttpTask:
            return ImportHttpLink(link, context);
        case LinkKind::Rezo:
            if (const auto httpLink = RezoToHttpLink(link, ReadRezoKey())) {
                return ImportHttpLink(*httpLink, context);
            }
            break;
        case LinkKind::Metafile:
            return AddTorrentTask(link);
        case LinkKind::PlainDownload:
            return StartLocalDownload(link);
        case LinkKind::Unknown:
            break;
    }
    return {NET_ERR_BAD_ARGUMENT};
}

ImportResult CLintrove::AddTorrentTask(const std::string& path) {
    // An empty save folder leaves the choice to the server.
    const AdminReply reply = Exchange(ADMIN_CMD_ADD_TORRENT_TASK,
                                      ByteBuffer().AppendZeros(2).AppendCString(path).AppendCString(""));
    WireReader in(reply.payload);
    if (const NetErrorCode refusal = ToErrorCode(static_cast<AddTorrentResult>(in.I32()))) {
        return {refusal};
    }
    const std::string_view hash = AsText(in.Take(kHashTextSize));
    return {in.Ok() ? NET_OK : reply.Shortfall(), std::string(hash)};
}

ImportResult CLintrove::StartLocalDownload(const std::string& address) {
    const std::string name = ReplaceIllegalPathChars(address.substr(address.rfind('/') + 1));
    if (address.size() > kMaxDownloadAddressSize || !IsSafeFileName(name)) {
        return {NET_ERR_BAD_ARGUMENT};
    }
    const std::string folder = ReadDownloadFolder();
    platform::MakeFolders(folder);
    const auto key = downloader_.StartDownload({.address = address,
                                                .localPath = JoinPath(folder, name),
                                                .anonymousFtpPassword = ReadAnonymousFtpPassword()});
    if (!key) {
        return {NET_ERR_CREATE_TASK};
    }
    // The download gets the line to itself. Starting the tasks again is left to the host.
    PauseTask(nullptr, 1);
    localDownloadHash_.Set(*key);
    return {NET_OK, *key};
}

NetErrorCode CLintrove::SetSource(const char* text) {
    if (const NetErrorCode refusal = Check(text != nullptr && !HasLineBreak(text))) {
        return refusal;
    }
    source_.Set(text);
    return NET_OK;
}

NetErrorCode CLintrove::PlayTask(const char* hash, std::int32_t playValue) {
    if (const NetErrorCode refusal = Check(IsHash(hash) && playValue >= 0)) {
        return refusal;
    }
    const CAutoLock lock(lock_);
    if (IsLocalDownload(hash)) {
        return NET_OK;
    }
    playState_ = {HashText(hash), playValue};
    return SendTaskState(ADMIN_CMD_SET_TASK_STATE, hash, TaskStateOp::PlayOnly, false);
}

NetErrorCode CLintrove::ReadTaskData(const char* hash, std::int32_t playValue, void* buffer,
                                     std::uint32_t offsetLow, std::int32_t offsetHigh, std::uint32_t size,
                                     std::uint32_t* count) {
    if (const NetErrorCode refusal = Check(IsHash(hash) && buffer != nullptr && count != nullptr)) {
        return refusal;
    }
    *count = 0;
    const CAutoLock lock(lock_);
    if (playState_.hash == HashText(hash) && playState_.playValue == playValue) {
        return NET_OK;
    }
    if (!IsLocalDownload(hash)) {
        return NET_ERR_BAD_ARGUMENT;
    }
    const std::uint64_t offset = std::uint64_t{static_cast<std::uint32_t>(offsetHigh)} << 32 | offsetLow;
    const Downloader::ReadResult read =
        downloader_.ReadDownloadedData(HashText(hash), offset, {static_cast<std::byte*>(buffer), size});
    if (read.status != Downloader::ReadStatus::Read) {
        return read.status == Downloader::ReadStatus::NotYet ? NET_ERR_NO_DATA : NET_ERR_NO_FILE;
    }
    *count = static_cast<std::uint32_t>(read.count);
    return NET_OK;
}

NetErrorCode CLintrove::CheckPlayTask(const char* hash, std::uint32_t, std::uint32_t) {
    if (const NetErrorCode refusal = Check(IsHash(hash))) {
        return refusal;
    }
    const CAutoLock lock(lock_);
    if (playState_.hash == HashText(hash)) {
        return NET_OK;
    }
    return IsLocalDownload(hash) ? NET_ERR_NOT_P2P : NET_ERR_BAD_ARGUMENT;
}

}  // namespace vantrel::netlib

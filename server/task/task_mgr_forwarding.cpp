// The operations that find one task and ask or tell it one thing.
#include <unordered_set>

#include "server/task/task_mgr.h"
#include "server/util/cache_library.h"
#include "server/util/settings.h"

namespace vantrel {

std::optional<TaskState> CTaskMgr::GetTaskState(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return std::optional(task.State()); });
}

TaskKind CTaskMgr::GetTaskKind(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.Kind(); });
}

std::optional<std::string> CTaskMgr::GetTaskFullPath(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return std::optional(task.GetFullPath()); });
}

std::optional<std::uint32_t> CTaskMgr::GetTaskCreateTime(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return std::optional<std::uint32_t>(task.Record().ctime); });
}

bool CTaskMgr::SetTaskDescription(const InfoHash& hash, std::string text) {
    return IfTask(hash, [&](CTask& task) { task.description.Set(std::move(text)); });
}

void CTaskMgr::AppendTaskDescription(const InfoHash& hash, ByteBuffer& out) const {
    const std::string text = WithTask(hash, [](CTask& task) { return task.description.Get(); });
    if (!text.empty()) {
        out.AppendCString(text);
    }
}

bool CTaskMgr::SetTaskRegistered(const InfoHash& hash, bool value) {
    return IfTask(hash, [&](CTask& task) { task.registered = value; });
}

bool CTaskMgr::IsProgressReported(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.progressReported.load(); });
}

void CTaskMgr::SetProgressReported(const InfoHash& hash, bool value) {
    IfTask(hash, [&](CTask& task) { task.progressReported = value; });
}

bool CTaskMgr::EnsureMetainfo(const InfoHash& hash) {
    return WithTask(hash, [](CTask& task) { return task.EnsureMetainfo(); });
}

bool CTaskMgr::SetMetainfo(const InfoHash& hash, ByteSpan raw) {
    return WithTask(hash, [&](CTask& task) { return task.SetMetainfo(raw); });
}

std::optional<Bytes> CTaskMgr::GetMetainfoBytes(const InfoHash& hash) const {
    const auto metainfo = WithTask(hash, [](CTask& task) { return task.Metainfo(); });
    return metainfo ? std::optional(ToBytes(metainfo->Raw())) : std::nullopt;
}

std::vector<std::string> CTaskMgr::GetTaskTrackers(const InfoHash& hash) const {
    std::vector<std::string> urls;
    if (const auto metainfo = WithTask(hash, [](CTask& task) { return task.Metainfo(); })) {
        std::unordered_set<std::string_view> seen;
        for (const std::string& url : metainfo->GetAnnounceList()) {
            if (!url.empty() && seen.insert(url).second) {
                urls.push_back(url);
            }
        }
    }
    return urls;
}

std::vector<TaskAnnounce> CTaskMgr::ListTaskAnnounces() const {
    std::vector<TaskAnnounce> announces;
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        const auto metainfo = task->Metainfo();
        announces.push_back({task->Hash(), metainfo ? metainfo->GetAnnounce() : std::string()});
    }
    return announces;
}

std::uint32_t CTaskMgr::GetPieceLength(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.Layout().pieceLength; });
}

std::uint64_t CTaskMgr::GetTotalLength(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.GetTotalLength(); });
}

void CTaskMgr::SetTotalLength(const InfoHash& hash, std::uint32_t length) {
    IfTask(hash, [&](CTask& task) { task.SetTotalLength(length); });
}

std::optional<std::uint64_t> CTaskMgr::GetFileLength(const InfoHash& hash, std::size_t index) const {
    return WithTask(hash, [&](CTask& task) { return std::optional(task.GetFileLength(index)); });
}

bool CTaskMgr::IsTaskComplete(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.IsComplete(); });
}

Bytes CTaskMgr::GetTaskBitfield(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return ToBytes(task.PieceMap().Bitfield().View()); });
}

std::size_t CTaskMgr::GetBitfieldLength(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return PieceBitfield::LengthFor(task.Layout().PieceCount()); });
}

bool CTaskMgr::SelectTaskFile(const InfoHash& hash, std::size_t index) {
    return WithTask(hash, [&](CTask& task) { return task.SelectFile(index); });
}

bool CTaskMgr::UpdateAvailableEnd(const InfoHash& hash, std::uint64_t offset) {
    return IfTask(hash, [&](CTask& task) { task.UpdateAvailableEnd(offset); });
}

std::optional<std::uint32_t> CTaskMgr::GetAvailableEnd(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return std::optional(task.ReadPosition()); });
}

void CTaskMgr::EnableHeadSkip(const InfoHash& hash) {
    IfTask(hash, [](CTask& task) { task.headSkip = true; });
}

void CTaskMgr::DisableHeadSkip(const InfoHash& hash) {
    IfTask(hash, [](CTask& task) { task.headSkip = false; });
}

bool CTaskMgr::IsHeadSkipEnabled(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.headSkip.load(); });
}

void CTaskMgr::AddDownloadedBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    IfTask(hash, [&](CTask& task) { task.Peers().AddDownloadedBytes(conn, bytes); });
}

void CTaskMgr::AddUploadedBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    IfTask(hash, [&](CTask& task) { task.Peers().AddUploadedBytes(conn, bytes); });
}

std::uint32_t CTaskMgr::GetTaskDownloadRate(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.Peers().DownloadRate(); });
}

std::uint32_t CTaskMgr::GetTaskUploadRate(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.Peers().UploadRate(); });
}

void CTaskMgr::SetDownloadLimit(const InfoHash& hash, std::uint32_t limit) {
    IfTask(hash, [&](CTask& task) { task.DownloadPacer().SetLimit(limit); });
}

void CTaskMgr::SetUploadLimit(const InfoHash& hash, std::uint32_t limit) {
    IfTask(hash, [&](CTask& task) { task.UploadPacer().SetLimit(limit); });
}

bool CTaskMgr::GetDownloadLimit(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.DownloadPacer().IsLimited(); });
}

bool CTaskMgr::ApplyUploadLimit(const InfoHash& hash) {
    constexpr std::uint32_t kUpLimitUnit = 4;
    return WithTask(hash, [](CTask& task) {
        const std::uint8_t upLimit =
            GetCacheLibrary().IsLoaded() ? Settings().upLimit.load() : task.UpLimit();
        task.UploadPacer().SetLimit(upLimit * kUpLimitUnit);
        return upLimit != 0;
    });
}

bool CTaskMgr::DownloadMustWait(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.DownloadPacer().MustWait(); });
}

bool CTaskMgr::UploadMustWait(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.UploadPacer().MustWait(); });
}

void CTaskMgr::AdvanceDownloadPacing(const InfoHash& hash) {
    IfTask(hash, [](CTask& task) { task.DownloadPacer().Advance(); });
}

void CTaskMgr::AdvanceUploadPacing(const InfoHash& hash) {
    IfTask(hash, [](CTask& task) { task.UploadPacer().Advance(); });
}

bool CTaskMgr::HasHttpSource(const InfoHash& hash) const {
    return GetSourceId(hash).has_value();
}

bool CTaskMgr::SetSourceId(const InfoHash& hash, const InfoHash& id) {
    return IfTask(hash, [&](CTask& task) { task.SetSourceId(id); });
}

std::optional<InfoHash> CTaskMgr::GetSourceId(const InfoHash& hash) const {
    const auto source = WithTask(hash, [](CTask& task) { return task.GetHttpSource(); });
    return source ? std::optional(source->id) : std::nullopt;
}

bool CTaskMgr::SetHttpSourceUrl(const InfoHash& hash, std::string url) {
    return IfTask(hash, [&](CTask& task) { task.SetHttpSourceUrl(std::move(url)); });
}

std::optional<std::string> CTaskMgr::GetHttpSourceUrl(const InfoHash& hash) const {
    const auto source = WithTask(hash, [](CTask& task) { return task.GetHttpSource(); });
    return source ? std::optional(source->url) : std::nullopt;
}

bool CTaskMgr::AddHttpBytes(const InfoHash& hash, std::uint32_t bytes) {
    return IfTask(hash, [&](CTask& task) { task.httpBytes += bytes; });
}

}  // namespace vantrel

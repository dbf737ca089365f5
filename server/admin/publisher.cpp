#include "server/admin/publisher.h"

#include "server/util/log.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxSharedUrlSize = 1023;
constexpr const char* kSharedLinkTitle = "Vantrel";

}  // namespace

std::optional<InfoHash> Publisher::FindPublished(const std::string& path) {
    const RefPtr<CTask> task = tasks_.FindTaskByPath(path);
    return task ? std::optional(task->Hash()) : std::nullopt;
}

std::optional<InfoHash> Publisher::Publish(const std::string& pathAndAd) {
    return adder_.AddUploadTaskByPath(pathAndAd);
}

void Publisher::Retract(const InfoHash& hash) {
    tasks_.DeleteTask(hash);
}

void Publisher::ShareLink(const LinkShareItem& item, const InfoHash& hash) {
    const RefPtr<CTask> task = tasks_.FindTask(hash);
    if (!task) {
        return;
    }
    task->SetSourceId(item.requestKey);
    task->SetHttpSourceUrl(item.sourceUrl);
    if (media_.bindRequestToTask) {
        media_.bindRequestToTask(item.requestKey, hash);
    }
    const LinkShareRecord record{
        .hash = hash,
        .url = std::string(CutTo(item.sourceUrl, kMaxSharedUrlSize)),
        .title = kSharedLinkTitle,
        .size = static_cast<std::uint32_t>(task->GetTotalLength()),
    };
    LogMessage(LOG_ERROR, "\nCShareTaskMgr::ThreadProc,%s,,%s\n", HashToHex(hash).c_str(),
               record.url.c_str());
    agent_.ShareHashXmlFromLinkServer(record);
}

}  // namespace vantrel

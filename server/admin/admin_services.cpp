#include "server/admin/admin_services.h"

#include "common/path.h"
#include "server/admin/share_folder_scan.h"
#include "server/util/settings.h"

namespace vantrel {

void AdminServices::PublishFolder(std::string_view folder, std::string_view adText) const {
    shareQueue.AddPaths(ScanShareFolder(folder, adText).value_or(std::vector<std::string>()));
}

void AdminServices::WithdrawFolder(std::string_view folder) const {
    // Without its backslash, "D:\Movies" would take "D:\Movies2\" along.
    const std::string prefix = WithTrailingBackslash(folder);
    shareQueue.RemovePaths(prefix);
    tasks.DeleteUploadTasksUnderPath(prefix);
}

ServerStatusBlock AdminServices::GetStatus() const {
    const int state = ServerStatusBlock::kStateAlwaysSet |
                      (tracker.IsLoggedIn() ? ServerStatusBlock::kStateLoggedIn : 0) |
                      (State().natType & ServerStatusBlock::kStateNatTypeMask);
    return {
        .clientId = tracker.GetClientId().bytes,
        .uploadedMiB = static_cast<std::uint32_t>(hub.GetTotalUploaded() >> 20),
        .downloadedMiB = static_cast<std::uint32_t>(hub.GetTotalDownloaded() >> 20),
        .uploadSpeed = hub.GetUploadSpeed(),
        .downloadSpeed = hub.GetDownloadSpeed(),
        .taskCount = static_cast<std::uint32_t>(tasks.GetTaskCount()),
        .registeredTaskCount = static_cast<std::uint32_t>(tasks.CountRegisteredTasks()),
        .htpPort = Settings().htpPort,
        .htpLimit = Settings().htpLimit,
        .upLimit = Settings().upLimit,
        .npLimit = Settings().npLimit,
        .srcLimit = Settings().srcLimit,
        .connectionState = static_cast<std::uint8_t>(state),
    };
}

}  // namespace vantrel

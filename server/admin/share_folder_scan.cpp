#include "server/admin/share_folder_scan.h"

#include <set>

#include "common/path.h"
#include "common/text.h"
#include "platform/file.h"

namespace vantrel {
namespace {

class FolderScan {
public:
    explicit FolderScan(std::string_view adText) : adText_(adText) {}

    bool Visit(const std::string& folder) {
        const auto identity = platform::GetFileIdentity(folder);
        if (identity && !visited_.insert(*identity).second) {
            return true;  // a link has led back to it
        }
        const auto entries = platform::ListFolder(folder);
        if (!entries) {
            return false;
        }
        for (const platform::FolderEntry& entry : *entries) {
            // POSIX allows '|' in a name, where it would be taken for the start of the ad text.
            if (FindChar(entry.name, '|') != kNotFound) {
                continue;
            }
            if (entry.info.isFolder && !entry.name.starts_with('.')) {
                Visit(folder + entry.name + '\\');
            } else if (entry.info.isOrdinaryFile) {
                paths_.push_back(WithAdText(folder + entry.name, adText_));
            }
        }
        return true;
    }

    std::vector<std::string> TakePaths() { return std::move(paths_); }

private:
    std::string_view adText_;
    std::set<platform::FileIdentity> visited_;
    std::vector<std::string> paths_;
};

}  // namespace

bool HasDriveLetter(std::string_view text) {
    return text.size() > 1 && text[1] == ':';
}

std::string WithUpperDrive(std::string_view path) {
    std::string result(path);
    if (HasDriveLetter(result)) {
        result.front() = ToUpper(result.front());
    }
    return result;
}

std::string WithAdText(std::string_view path, std::string_view adText) {
    return adText.empty() ? std::string(path) : std::string(path) + '|' + std::string(adText);
}

std::optional<std::vector<std::string>> ScanShareFolder(std::string_view folder, std::string_view adText) {
    FolderScan scan(adText);
    return scan.Visit(WithTrailingBackslash(folder)) ? std::optional(scan.TakePaths()) : std::nullopt;
}

}  // namespace vantrel

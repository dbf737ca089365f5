// The file operations that are built from the back end's own.
#include "platform/file.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "platform/code_page.h"

namespace vantrel::platform {
namespace {

// The lengths of the path's starts that end with a separator.
std::vector<std::size_t> FolderPrefixLengths(std::string_view path) {
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < path.size(); at += GbkCharLength(path, at)) {
        if (path[at] == '\\' || path[at] == '/') {
            lengths.push_back(at + 1);
        }
    }
    return lengths;
}

// How many other names a write tries when its temporary name is taken.
constexpr int kSpareTemporaryNames = 8;
constexpr std::string_view kTemporarySuffix = ".tmp";

std::uint32_t TemporaryKey(std::string_view path) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>()(path));
}

}  // namespace

bool CrossesLinkToNothing(std::string_view path) {
    constexpr std::size_t kRootLength = 2;
    for (std::size_t cut = path.rfind('\\'); cut != std::string_view::npos && cut > kRootLength;
         cut = path.rfind('\\', cut - 1)) {
        if (LeadsNowhere(path.substr(0, cut))) {
            return true;
        }
    }
    return false;
}

bool PathExists(std::string_view path) {
    return GetFileInfo(path).has_value();
}

bool IsFolder(std::string_view path) {
    const auto info = GetFileInfo(path);
    return info && info->isFolder;
}

std::optional<std::uint64_t> FileSize(std::string_view path) {
    const auto info = GetFileInfo(path);
    return info && !info->isFolder ? std::optional(info->size) : std::nullopt;
}

bool MakeFolders(std::string_view folder) {
    if (IsFolder(folder)) {
        return true;
    }
    for (const std::size_t length : FolderPrefixLengths(folder)) {
        MakeFolder(folder.substr(0, length));
    }
    return MakeFolder(folder);
}

std::optional<std::vector<std::byte>> ReadWholeFile(std::string_view path, std::size_t limit) {
    const File file = File::Open(path, File::Mode::Read);
    const auto size = file ? file.Size() : std::nullopt;
    if (!size || *size > limit) {
        return std::nullopt;
    }
    std::vector<std::byte> content(*size);
    const auto count = file.ReadAt(0, content);
    if (!count) {
        return std::nullopt;
    }
    content.resize(*count);
    return content;
}

std::string TemporaryPathOf(std::string_view path) {
    const auto prefixes = FolderPrefixLengths(path);
    return std::string(path.substr(0, prefixes.empty() ? 0 : prefixes.back())) + '~' +
           std::to_string(TemporaryKey(path)) + std::string(kTemporarySuffix);
}

bool WriteWholeFile(std::string_view path, std::span<const std::byte> content, Durability durability,
                    FileIdentity* written) {
    // Writers of one path take turns.
    static std::array<std::mutex, 16> turns;
    const std::lock_guard turn(turns[TemporaryKey(path) % turns.size()]);

    // The temporary file is always made anew and whatever lies at a name is left alone: a kill's
    // leftover, or a link that another program has put there, which an open or a removal could follow
    // to the file it leads to (under Wine, a link is its target). The name follows from the path; when
    // it is taken, spare names numbered from this run's first write follow it.
    static std::atomic<std::uint64_t> spare{static_cast<std::uint64_t>(WallTime()) << 20};
    const std::string first = TemporaryPathOf(path);
    std::string temporary = first;
    File file = File::Open(temporary, File::Mode::Create);
    for (int attempt = 0; !file && attempt < kSpareTemporaryNames && !IsMissing(temporary); ++attempt) {
        temporary = first.substr(0, first.size() - kTemporarySuffix.size()) + '.' + std::to_string(spare++) +
                    std::string(kTemporarySuffix);
        file = File::Open(temporary, File::Mode::Create);
    }
    // The file is renamed or removed through its handle: another program may have put a link at the
    // temporary name meanwhile, and a call by name would carry off or remove the file it leads to.
    const auto identity = file ? file.Identity() : std::nullopt;
    const bool whole =
        identity && file.WriteAt(0, content) && (durability == Durability::SurviveKill || file.Flush());
    if (whole && file.MoveTo(temporary, path)) {
        // Where a rename acts on the name, a link that took it is what arrives, and not this file.
        if (GetFileIdentity(path) != identity) {
            return false;
        }
        if (written != nullptr) {
            *written = *identity;
        }
        return true;
    }
    if (file) {
        file.Discard(temporary);
    }
    return false;
}

bool AppendToFile(std::string_view path, std::string_view text) {
    const File file = File::Open(path, File::Mode::Append);
    return file && file.Append(std::as_bytes(std::span(text)));
}

}  // namespace vantrel::platform

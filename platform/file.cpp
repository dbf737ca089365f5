// The file operations that are built from the back end's own.
#include "platform/file.h"

#include <array>
#include <mutex>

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

std::uint32_t TemporaryKey(std::string_view path) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>()(path));
}

}  // namespace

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
           std::to_string(TemporaryKey(path)) + ".tmp";
}

bool WriteWholeFile(std::string_view path, std::span<const std::byte> content, Durability durability) {
    // The temporary name follows from the path, so that what a kill leaves behind is used again
    // instead of piling up. Writers of one path therefore take turns.
    static std::array<std::mutex, 16> turns;
    const std::lock_guard turn(turns[TemporaryKey(path) % turns.size()]);
    const std::string temporary = TemporaryPathOf(path);

    // What lies at that name, a kill's leftover or a link that another program has put there, goes
    // first, and the file is made anew: the bytes never go through a link to somewhere else.
    RemoveFile(temporary);
    File file = File::Open(temporary, File::Mode::Create);
    const bool written =
        file && file.WriteAt(0, content) && (durability == Durability::SurviveKill || file.Flush());
    file.Close();
    if (written && RenameFile(temporary, path, IfExists::Replace)) {
        return true;
    }
    RemoveFile(temporary);
    return false;
}

bool AppendToFile(std::string_view path, std::string_view text) {
    const File file = File::Open(path, File::Mode::Append);
    return file && file.Append(std::as_bytes(std::span(text)));
}

}  // namespace vantrel::platform

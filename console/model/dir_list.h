// The publishing list: every folder and file that was added, in the order of adding, indexed by path
// and by parent. An entry stays at its address until it is removed. Only the window thread uses it.
#pragma once

#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/model/records.h"
#include "platform/file.h"

namespace vantrel::console {

struct FolderCounts {
    std::size_t main = 0;
    std::size_t sub = 0;
};

class DirList {
public:
    using Entries = std::vector<PublishedDirRecord*>;

    DirList() = default;
    DirList(const DirList&) = delete;
    DirList& operator=(const DirList&) = delete;

    const std::list<PublishedDirRecord>& All() const { return entries_; }
    // Paths are compared byte for byte.
    PublishedDirRecord* FindDirRecord(const std::string& path);
    Entries ChildrenOf(const std::string& path);
    Entries MainFolders() { return ChildrenOf({}); }
    // The entry of the path and all below it, parents first. Each comes once, even when a damaged
    // store makes an entry its own ancestor.
    Entries Subtree(const std::string& path);

    bool HasChildren(const std::string& path) const { return byParent_.contains(path); }
    // For a listed path that the disk no longer shows: whether it was a folder, as it was listed or
    // by its listed contents. An entry that was neither seen nor holds anything was a file. Nothing
    // for a path that is not listed.
    std::optional<bool> WasFolder(const std::string& path) const;
    FolderCounts CountFolders() const;

    // Does nothing when the path is empty or listed already.
    void Append(PublishedDirRecord record);
    // Lists the path and whatever the disk holds below it. Known entries stay as they are; new ones
    // are not published and start with `defaults`.
    void AddDirTree(const std::string& path, const DirSettings& defaults);
    // An empty `publishTime` keeps the entries' own.
    void MarkDirTree(const std::string& path, bool published, std::string_view publishTime);
    void ApplySettingsToTree(const std::string& path, const DirSettings& settings);
    void RemoveDirTree(const std::string& path);

private:
    void AddOrFindDirRecord(const std::string& path, const std::string& parentPath, EntryKind kind,
                            const DirSettings& defaults);
    void AddContents(const std::string& folder, const DirSettings& defaults,
                     std::set<platform::FileIdentity>& walk);

    std::list<PublishedDirRecord> entries_;
    std::unordered_map<std::string, std::list<PublishedDirRecord>::iterator> byPath_;
    std::unordered_map<std::string, Entries> byParent_;  // never holds an empty list
};

// The console tells files from folders without asking the disk: a name with a dot is a file's.
bool HoldsDot(std::string_view name);
// The same test where a leading dot does not count.
bool HoldsInnerDot(std::string_view name);

}  // namespace vantrel::console

#include "console/model/dir_list.h"

#include "common/path.h"
#include "common/text.h"

namespace vantrel::console {
namespace {

// A drive's root is named after the drive.
std::string_view EntryNameOf(std::string_view path) {
    if (EndsWithChar(path, '\\')) {
        path.remove_suffix(1);
    }
    return FileNameOf(path);
}

EntryKind KindOf(const platform::FileInfo& info) {
    return info.isFolder ? EntryKind::Folder : EntryKind::File;
}

}  // namespace

bool HoldsDot(std::string_view name) {
    return name.find('.') != kNotFound;
}

bool HoldsInnerDot(std::string_view name) {
    return name.find('.', 1) != kNotFound;
}

PublishedDirRecord* DirList::FindDirRecord(const std::string& path) {
    const auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : &*found->second;
}

std::optional<bool> DirList::WasFolder(const std::string& path) const {
    const auto found = byPath_.find(path);
    if (found == byPath_.end()) {
        return std::nullopt;
    }
    return found->second->kind == EntryKind::Folder || HasChildren(path);
}

DirList::Entries DirList::ChildrenOf(const std::string& path) {
    const auto found = byParent_.find(path);
    return found == byParent_.end() ? Entries() : found->second;
}

DirList::Entries DirList::Subtree(const std::string& path) {
    PublishedDirRecord* top = FindDirRecord(path);
    if (top == nullptr) {
        return {};
    }
    // An entry has one parent, so the only one that a loop can lead back to is the first.
    Entries subtree{top};
    for (std::size_t next = 0; next < subtree.size(); ++next) {
        for (PublishedDirRecord* child : ChildrenOf(subtree[next]->path)) {
            if (child != top) {
                subtree.push_back(child);
            }
        }
    }
    return subtree;
}

FolderCounts DirList::CountFolders() const {
    FolderCounts counts;
    for (const PublishedDirRecord& entry : entries_) {
        if (entry.IsMainFolder()) {
            ++counts.main;
        } else if (!HoldsDot(entry.name)) {
            ++counts.sub;
        }
    }
    return counts;
}

void DirList::Append(PublishedDirRecord record) {
    if (record.path.empty() || byPath_.contains(record.path)) {
        return;
    }
    const auto entry = entries_.insert(entries_.end(), std::move(record));
    byPath_.emplace(entry->path, entry);
    byParent_[entry->parentPath].push_back(&*entry);
}

void DirList::AddOrFindDirRecord(const std::string& path, const std::string& parentPath, EntryKind kind,
                                 const DirSettings& defaults) {
    Append({.name = std::string(EntryNameOf(path)),
            .path = path,
            .parentPath = parentPath,
            .settings = defaults});
    PublishedDirRecord* entry = FindDirRecord(path);
    if (entry != nullptr && kind != EntryKind::Unknown) {
        entry->kind = kind;
    }
}

void DirList::AddDirTree(const std::string& path, const DirSettings& defaults) {
    const auto target = platform::GetFileInfo(path);
    AddOrFindDirRecord(path, {}, target ? KindOf(*target) : EntryKind::Unknown, defaults);
    std::set<platform::FileIdentity> walk;
    AddContents(path, defaults, walk);
}

// `walk` holds the folders on the way down to this one: a link back to one of them is not entered.
void DirList::AddContents(const std::string& folder, const DirSettings& defaults,
                          std::set<platform::FileIdentity>& walk) {
    const auto identity = platform::GetFileIdentity(folder);
    if (!identity || !walk.insert(*identity).second) {
        return;
    }
    for (const auto& [name, info] :
         platform::ListFolder(folder).value_or(std::vector<platform::FolderEntry>())) {
        const std::string path = JoinPath(folder, name);
        AddOrFindDirRecord(path, folder, KindOf(info), defaults);
        if (info.isFolder) {
            AddContents(path, defaults, walk);
        }
    }
    walk.erase(*identity);
}

void DirList::MarkDirTree(const std::string& path, bool published, std::string_view publishTime) {
    for (PublishedDirRecord* entry : Subtree(path)) {
        entry->published = published ? 1 : 0;
        if (!publishTime.empty()) {
            entry->publishTime = publishTime;
        }
    }
}

void DirList::ApplySettingsToTree(const std::string& path, const DirSettings& settings) {
    for (PublishedDirRecord* entry : Subtree(path)) {
        entry->settings = settings;
    }
}

void DirList::RemoveDirTree(const std::string& path) {
    const Entries subtree = Subtree(path);
    if (subtree.empty()) {
        return;
    }
    const auto siblings = byParent_.find(subtree.front()->parentPath);
    std::erase(siblings->second, subtree.front());
    if (siblings->second.empty()) {
        byParent_.erase(siblings);
    }
    for (const PublishedDirRecord* entry : subtree) {
        byParent_.erase(entry->path);
        entries_.erase(byPath_.extract(entry->path).mapped());
    }
}

}  // namespace vantrel::console

#include "console/pages/published_tree.h"

#include <utility>

#include "console/pages/resource_ids.h"
#include "platform/file.h"
#include "platform/win32/wide.h"

namespace vantrel::console {
namespace {

constexpr int kIconSize = 16;

int IconFor(const std::optional<platform::FileInfo>& target, bool published) {
    if (!target) {
        return published ? IDI_MISSING_PUBLISHED : IDI_MISSING;
    }
    if (target->isFolder) {
        return published ? IDI_FOLDER_PUBLISHED : IDI_FOLDER;
    }
    return published ? IDI_FILE_PUBLISHED : IDI_FILE;
}

}  // namespace

void PublishedTree::Attach(HWND tree) {
    Subclass(tree);
    view_ = ui::TreeView(tree);
    images_.reset(ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 4, 4));
    for (int icon = IDI_FOLDER; icon <= IDI_MISSING_PUBLISHED; ++icon) {
        HANDLE image =
            LoadImageW(ui::ThisModule(), MAKEINTRESOURCEW(icon), IMAGE_ICON, kIconSize, kIconSize, LR_SHARED);
        ImageList_AddIcon(images_.get(), static_cast<HICON>(image));
    }
    TreeView_SetImageList(tree, images_.get(), TVSIL_NORMAL);
    root_ = view_.Append(TVI_ROOT, {.text = L"全部目录"});
}

void PublishedTree::RefreshPublishedTree() {
    {
        const ui::BatchUpdate batch(view_.Handle());
        ShowChildren({}, root_);
    }
    view_.Expand(root_);
}

std::optional<LRESULT> PublishedTree::OnReflectedNotify(const NMHDR& notification) {
    if (notification.code == TVN_ITEMEXPANDINGW) {
        const TVITEMW& item = reinterpret_cast<const NMTREEVIEWW&>(notification).itemNew;
        const auto* entry = reinterpret_cast<const PublishedDirRecord*>(item.lParam);
        if (entry != nullptr && !std::exchange(shown_.at(entry).opened, true)) {
            const ui::BatchUpdate batch(view_.Handle());
            ShowChildren(entry->path, item.hItem);
        }
    }
    return std::nullopt;
}

void PublishedTree::ShowChildren(const std::string& folder, HTREEITEM parent) {
    // One listing is far quicker than a question about each file.
    std::unordered_map<std::string, platform::FileInfo> listed;
    if (const auto contents = folder.empty() ? std::nullopt : platform::ListFolder(folder)) {
        for (const auto& [name, info] : *contents) {
            listed.emplace(name, info);
        }
    }
    for (PublishedDirRecord* entry : dirs_.ChildrenOf(folder)) {
        const auto found = listed.find(entry->name);
        const auto target = found != listed.end() ? found->second : platform::GetFileInfo(entry->path);
        if (const Shown& shown = ShowEntry(*entry, target, parent); shown.opened) {
            ShowChildren(entry->path, shown.item);
        }
    }
}

PublishedTree::Shown& PublishedTree::ShowEntry(PublishedDirRecord& entry,
                                               const std::optional<platform::FileInfo>& target,
                                               HTREEITEM parent) {
    const int image = IconFor(target, entry.published != 0) - IDI_FOLDER;
    ui::TreeView::Item item{.text = platform::ToWide(entry.name) + (target ? L"" : L" (目录/文件不存在)"),
                            .image = image,
                            .selectedImage = image,
                            .data = reinterpret_cast<LPARAM>(&entry)};
    Shown& shown = shown_[&entry];
    if (shown.item == nullptr) {
        shown.item = view_.Append(parent, std::move(item));
    } else if (shown.image != image) {
        view_.Update(shown.item, std::move(item));
    }
    shown.image = image;

    const bool expandable = dirs_.HasChildren(entry.path);
    if (std::exchange(shown.expandable, expandable) != expandable) {
        view_.SetExpandable(shown.item, expandable);
    }
    return shown;
}

// The items go first: deleting them moves the selection, and whoever hears of that reads the entries.
void PublishedTree::Remove(PublishedDirRecord& entry) {
    const std::string path = entry.path;
    {
        const ui::BatchUpdate batch(view_.Handle());
        view_.Delete(shown_.at(&entry).item);
    }
    for (const PublishedDirRecord* removed : dirs_.Subtree(path)) {
        shown_.erase(removed);
    }
    dirs_.RemoveDirTree(path);
}

PublishedDirRecord* PublishedTree::SelectedEntry() const {
    return reinterpret_cast<PublishedDirRecord*>(view_.Data(view_.Selection()));
}

}  // namespace vantrel::console

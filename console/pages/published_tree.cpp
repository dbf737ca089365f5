#include "console/pages/published_tree.h"

#include "console/pages/resource_ids.h"
#include "platform/file.h"
#include "platform/win32/wide.h"
#include "ui/window.h"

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
        for (const PublishedDirRecord* mainFolder : dirs_.MainFolders()) {
            for (PublishedDirRecord* entry : dirs_.Subtree(mainFolder->path)) {
                const PublishedDirRecord* parent = dirs_.FindDirRecord(entry->parentPath);
                ShowEntry(*entry, parent != nullptr ? shown_.at(parent).item : root_);
            }
        }
    }
    view_.Expand(root_);
}

void PublishedTree::ShowEntry(PublishedDirRecord& entry, HTREEITEM parent) {
    const auto target = platform::GetFileInfo(entry.path);
    const int image = IconFor(target, entry.published != 0) - IDI_FOLDER;
    Shown& shown = shown_[&entry];
    if (shown.item != nullptr && shown.image == image) {
        return;
    }
    ui::TreeView::Item item{.text = platform::ToWide(entry.name) + (target ? L"" : L" (目录/文件不存在)"),
                            .image = image,
                            .selectedImage = image,
                            .data = reinterpret_cast<LPARAM>(&entry)};
    if (shown.item == nullptr) {
        shown.item = view_.Append(parent, std::move(item));
    } else {
        view_.Update(shown.item, std::move(item));
    }
    shown.image = image;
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

// The tree that mirrors the publishing list, below one root item that stands for all of it.
// A folder gets its items when it is first opened, so a long list costs only what is looked at.
// Only the window thread uses it.
#pragma once

#include <memory>
#include <unordered_map>

#include "console/model/dir_list.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace vantrel::console {

class PublishedTree : public ui::Control {
public:
    explicit PublishedTree(DirList& dirs) : dirs_(dirs) {}

    void Attach(HWND tree);
    const ui::TreeView& View() const { return view_; }

    // Gives new entries their items, and every item the icon for what the disk holds now.
    void RefreshPublishedTree();
    // Takes the entry and all below it out of the tree and out of the list.
    void Remove(PublishedDirRecord& entry);

    bool HasSelection() const { return view_.Selection() != nullptr; }
    // Null for the root item, too.
    PublishedDirRecord* SelectedEntry() const;

private:
    struct Shown {
        HTREEITEM item = nullptr;
        int image = 0;
        bool expandable = false;
        bool opened = false;
    };

    std::optional<LRESULT> OnReflectedNotify(const NMHDR& notification) override;

    void ShowChildren(const std::string& folder, HTREEITEM parent);
    Shown& ShowEntry(PublishedDirRecord& entry, const std::optional<platform::FileInfo>& target,
                     HTREEITEM parent);

    DirList& dirs_;
    ui::TreeView view_;
    std::unique_ptr<_IMAGELIST, BOOL(WINAPI*)(HIMAGELIST)> images_{nullptr, &ImageList_Destroy};
    HTREEITEM root_ = nullptr;
    std::unordered_map<const PublishedDirRecord*, Shown> shown_;
};

}  // namespace vantrel::console

// The tree of the machine's folders. An item is filled when it is first expanded, and from then on
// follows the disk. Only the window thread uses it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "console/pages/dir_change_watcher.h"
#include "console/pages/shell_folder.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace vantrel::console {

class CShellFolderView : public ui::Control {
public:
    void CreateIn(HWND parent, const RECT& rect, int id);

    const ui::TreeView& Tree() const { return tree_; }
    // Empty when nothing is selected.
    std::wstring GetSelectedPath() const;

private:
    struct ShellFolderItem {
        ShellFolder folder;
        HTREEITEM handle = nullptr;
        std::unique_ptr<CDirChangeWatcher> watcher;
    };
    // What tree items and watchers carry. None is used twice, so a late message finds no other item.
    using ItemKey = LPARAM;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::optional<LRESULT> OnReflectedNotify(const NMHDR& notification) override;

    ItemKey Insert(HTREEITEM parent, ShellFolder folder);
    void Fill(ItemKey key);
    void Refresh(ItemKey key);
    void ReleaseChildren(HTREEITEM parent);

    ui::TreeView tree_;
    std::map<ItemKey, ShellFolderItem> items_;
    ItemKey lastKey_ = 0;
};

}  // namespace vantrel::console

#include "console/pages/shell_folder_view.h"

#include <algorithm>

#include "ui/window_info.h"

namespace vantrel::console {
namespace {

constexpr int kSharedOverlay = 1;
constexpr int kLinkOverlay = 2;
constexpr int kOverlayCount = 3;

// Folders that are on no disk come first and keep their order.
bool ComesBefore(const ShellFolder& a, const ShellFolder& b) {
    if (!a.Has(SFGAO_FILESYSTEM) || !b.Has(SFGAO_FILESYSTEM)) {
        return b.Has(SFGAO_FILESYSTEM);
    }
    return lstrcmpiW(a.ParsingName().c_str(), b.ParsingName().c_str()) < 0;
}

}  // namespace

void CShellFolderView::CreateIn(HWND parent, const RECT& rect, int id) {
    Create({.className = WC_TREEVIEWW,
            .text = L"left",
            .style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                     TVS_LINESATROOT | TVS_SHOWSELALWAYS,
            .rect = rect,
            .parent = parent,
            .id = id});
    tree_ = ui::TreeView(Handle());
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(ui::FontOf(parent)), FALSE);

    HIMAGELIST images = ShellFolder::SystemImages();
    TreeView_SetImageList(Handle(), images, TVSIL_NORMAL);
    for (int overlay = 1; overlay <= kOverlayCount; ++overlay) {
        ImageList_SetOverlayImage(images, overlay - 1, overlay);
    }

    if (auto computer = ShellFolder::Computer()) {
        const ItemKey root = Insert(TVI_ROOT, std::move(*computer));
        Fill(root);
        tree_.Expand(items_.at(root).handle);
    }
}

std::wstring CShellFolderView::GetSelectedPath() const {
    const auto found = items_.find(tree_.Data(tree_.Selection()));
    return found != items_.end() ? found->second.folder.ParsingName() : std::wstring();
}

LRESULT CShellFolderView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CDirChangeWatcher::kChangedMessage) {
        Refresh(static_cast<ItemKey>(wParam));
        return 0;
    }
    if (message == WM_DESTROY) {
        items_.clear();
    }
    return DefaultProc(message, wParam, lParam);
}

std::optional<LRESULT> CShellFolderView::OnReflectedNotify(const NMHDR& notification) {
    if (notification.code == TVN_ITEMEXPANDINGW) {
        const auto& change = reinterpret_cast<const NMTREEVIEWW&>(notification);
        if ((change.action & TVE_EXPAND) != 0 && tree_.Children(change.itemNew.hItem).empty()) {
            Fill(change.itemNew.lParam);
        }
    }
    return std::nullopt;
}

CShellFolderView::ItemKey CShellFolderView::Insert(HTREEITEM parent, ShellFolder folder) {
    const ItemKey key = ++lastKey_;
    HTREEITEM handle = tree_.Append(parent, {.text = folder.DisplayName(),
                                             .image = folder.Icon(),
                                             .selectedImage = folder.OpenIcon(),
                                             .data = key});
    tree_.SetExpandable(handle, folder.Has(SFGAO_HASSUBFOLDER));
    if (folder.Has(SFGAO_LINK | SFGAO_SHARE)) {
        const int overlay = folder.Has(SFGAO_LINK) ? kLinkOverlay : kSharedOverlay;
        TreeView_SetItemState(Handle(), handle, static_cast<UINT>(INDEXTOOVERLAYMASK(overlay)),
                              TVIS_OVERLAYMASK);
    }
    items_.emplace(key, ShellFolderItem{.folder = std::move(folder), .handle = handle});
    return key;
}

void CShellFolderView::Fill(ItemKey key) {
    ShellFolderItem& item = items_.at(key);
    // Watching starts before the folder is read, so that no change is missed.
    if (!item.watcher && item.folder.Has(SFGAO_FILESYSTEM)) {
        item.watcher = std::make_unique<CDirChangeWatcher>(item.folder.ParsingName(), Handle(), key);
    }

    const ui::BatchUpdate batch(Handle());
    std::vector<ShellFolder> children = item.folder.SubFolders();
    std::erase_if(children, [](const ShellFolder& child) { return child.IsControlPanel(); });
    if (!item.folder.IsComputer() && !item.folder.IsNetwork()) {
        std::ranges::stable_sort(children, ComesBefore);
    }
    for (ShellFolder& child : children) {
        Insert(item.handle, std::move(child));
    }
    tree_.SetExpandable(item.handle, !children.empty());
}

void CShellFolderView::Refresh(ItemKey key) {
    const auto found = items_.find(key);
    if (found == items_.end() || !found->second.watcher) {
        return;
    }
    found->second.watcher->Acknowledge();
    HTREEITEM handle = found->second.handle;
    const bool wasExpanded = tree_.IsExpanded(handle);
    ReleaseChildren(handle);
    for (HTREEITEM child : tree_.Children(handle)) {
        tree_.Delete(child);
    }
    Fill(key);
    if (wasExpanded) {
        tree_.Expand(handle);
    }
}

void CShellFolderView::ReleaseChildren(HTREEITEM parent) {
    for (HTREEITEM child : tree_.Children(parent)) {
        ReleaseChildren(child);
        items_.erase(tree_.Data(child));
    }
}

}  // namespace vantrel::console

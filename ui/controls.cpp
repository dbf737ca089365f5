/*
 * Wraps the Win32 common controls so that the rest of the user interface passes UTF-neutral
 * std::string text and plain values instead of messages and structures. ListView and TreeView hold
 * only a window handle; the rows and items live in the control, so their methods can be const and
 * still change what is shown. Text is converted at this border, by ToWide on the way in and
 * FromWide on the way out. RegisterCommonControls has to run before windows of these classes are
 * created.
 */
#include "ui/controls.h"

#include <array>

#include "platform/win32/wide.h"
#include "ui/window.h"
#include "ui/window_info.h"

namespace vantrel::ui {
namespace {

constexpr int kTreeRowHeight = 20;

// The result points into item.text, so the item must outlive the call that uses the description.
// Append and Update take their item by value for this, which also gives the writable buffer that
// pszText asks for.
TVITEMW Describe(TreeView::Item& item) {
    return {.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
            .pszText = item.text.data(),
            .iImage = item.image,
            .iSelectedImage = item.selectedImage,
            .lParam = item.data};
}

}  // namespace

void RegisterCommonControls() {
    const INITCOMMONCONTROLSEX classes{sizeof classes,
                                       ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
}

std::string GetText(HWND window) {
    return platform::FromWide(WindowText(window));
}

void SetText(HWND window, std::string_view text) {
    // Setting the same text again would still repaint the control and, in an edit field, move the
    // caret, so unchanged text is left alone.
    if (const std::wstring wide = platform::ToWide(text); wide != WindowText(window)) {
        SetWindowTextW(window, wide.c_str());
    }
}

bool IsChecked(HWND button) {
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND button, bool checked) {
    SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Lives for the length of a bulk change: drawing stays off and the wait cursor on until the
// destructor runs.
BatchUpdate::BatchUpdate(HWND control)
    : control_(control), cursor_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
    SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
}

BatchUpdate::~BatchUpdate() {
    SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    // Turning drawing on again does not paint what changed meanwhile, so the whole control is
    // marked for repainting.
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    SetCursor(cursor_);
}

ListView::ListView(HWND list, std::initializer_list<Column> columns, DWORD extraStyle) : list_(list) {
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | extraStyle);
    int index = 0;
    for (const Column& column : columns) {
        std::wstring title = column.title;
        const LVCOLUMNW description{
            .mask = LVCF_TEXT | LVCF_WIDTH, .cx = column.width, .pszText = title.data()};
        ListView_InsertColumn(list_, index++, &description);
    }
}

void ListView::Clear() const {
    ListView_DeleteAllItems(list_);
}

void ListView::AppendRow(std::span<const std::string> cells) const {
    const int row = ListView_GetItemCount(list_);
    int column = 0;
    for (const std::string& cell : cells) {
        std::wstring text = platform::ToWide(cell);
        const LVITEMW item{.mask = LVIF_TEXT, .iItem = row, .iSubItem = column, .pszText = text.data()};
        // The first cell creates the row and the following ones fill its columns, as a row can
        // only be inserted through column 0. An empty span adds no row.
        SendMessageW(list_, column++ == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                     reinterpret_cast<LPARAM>(&item));
    }
}

std::string ListView::Cell(int row, int column) const {
    // Longer text is cut to 4095 characters and the closing null.
    std::array<wchar_t, 4096> text{};
    ListView_GetItemText(list_, row, column, text.data(), static_cast<int>(text.size()));
    return platform::FromWide(text.data());
}

std::vector<int> ListView::SelectedRows() const {
    std::vector<int> rows;
    // The search begins after the row given, so -1 includes row 0.
    for (int row = -1; (row = ListView_GetNextItem(list_, row, LVNI_SELECTED)) >= 0;) {
        rows.push_back(row);
    }
    return rows;
}

std::optional<int> ListView::SelectionMark() const {
    const int row = ListView_GetSelectionMark(list_);
    return row >= 0 ? std::optional(row) : std::nullopt;
}

TreeView::TreeView(HWND tree) : tree_(tree) {
    TreeView_SetItemHeight(tree_, kTreeRowHeight);
}

HTREEITEM TreeView::Append(HTREEITEM parent, Item item) const {
    TVINSERTSTRUCTW insert{.hParent = parent, .hInsertAfter = TVI_LAST};
    insert.item = Describe(item);
    return TreeView_InsertItem(tree_, &insert);
}

void TreeView::Update(HTREEITEM handle, Item item) const {
    TVITEMW description = Describe(item);
    description.hItem = handle;
    TreeView_SetItem(tree_, &description);
}

void TreeView::Delete(HTREEITEM item) const {
    TreeView_DeleteItem(tree_, item);
}

LPARAM TreeView::Data(HTREEITEM item) const {
    TVITEMW description{.mask = TVIF_PARAM, .hItem = item};
    // A null handle or a failed query gives 0, the same as an item whose data is 0.
    return item != nullptr && TreeView_GetItem(tree_, &description) ? description.lParam : 0;
}

std::vector<HTREEITEM> TreeView::Children(HTREEITEM item) const {
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = TreeView_GetChild(tree_, item); child != nullptr;
         child = TreeView_GetNextSibling(tree_, child)) {
        children.push_back(child);
    }
    return children;
}

void TreeView::SetExpandable(HTREEITEM item, bool expandable) const {
    // Shows the expand button even while the item has no children, so they can be added later.
    TVITEMW description{.mask = TVIF_CHILDREN, .hItem = item, .cChildren = expandable ? 1 : 0};
    TreeView_SetItem(tree_, &description);
}

bool TreeView::IsExpanded(HTREEITEM item) const {
    return (TreeView_GetItemState(tree_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void TreeView::Expand(HTREEITEM item) const {
    TreeView_Expand(tree_, item, TVE_EXPAND);
}

HTREEITEM TreeView::Selection() const {
    return TreeView_GetSelection(tree_);
}

void TreeView::SelectAtCursor() const {
    TVHITTESTINFO hit{.pt = CursorPosition()};
    ScreenToClient(tree_, &hit.pt);
    // A click beside the items hits none and keeps the selection.
    if (HTREEITEM item = TreeView_HitTest(tree_, &hit)) {
        TreeView_SelectItem(tree_, item);
    }
}

void ShowContextMenu(HWND owner, const wchar_t* menuName) {
    const std::unique_ptr<HMENU__, decltype(&DestroyMenu)> menu(LoadMenuW(ThisModule(), menuName),
                                                                &DestroyMenu);
    const POINT at = CursorPosition();
    // The call returns once the menu is closed, so the menu may be destroyed after it; the choice
    // reaches the owner as WM_COMMAND. The popup is the first submenu because a menu resource
    // loads as a bar.
    TrackPopupMenu(GetSubMenu(menu.get(), 0), TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
}

}  // namespace vantrel::ui

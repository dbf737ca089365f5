// The standard controls, seen through their handles. Texts are GBK. Keep the wrapper of a list or a
// tree from the dialog's initialisation on: a skin later moves the control into a frame, where its id
// no longer finds it. Only the thread that owns the windows uses this.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ui {

// Call it before the first dialog that has one of the common controls.
void RegisterCommonControls();

std::string GetText(HWND window);
// Does nothing when the window has that text already, so that it does not flicker.
void SetText(HWND window, std::string_view text);

bool IsChecked(HWND button);
void SetChecked(HWND button, bool checked);

// For a scope of many changes: the hourglass shows, and the control is painted once, at the end.
class BatchUpdate {
public:
    explicit BatchUpdate(HWND control);
    BatchUpdate(const BatchUpdate&) = delete;
    BatchUpdate& operator=(const BatchUpdate&) = delete;
    ~BatchUpdate();

private:
    HWND control_;
    HCURSOR cursor_;
};

// A list view in report style.
class ListView {
public:
    struct Column {
        const wchar_t* title;
        int width;
    };

    ListView() = default;
    // Rows are selected whole; `extraStyle` adds further LVS_EX_ bits.
    ListView(HWND list, std::initializer_list<Column> columns, DWORD extraStyle = 0);

    HWND Handle() const { return list_; }

    void Clear() const;
    void AppendRow(std::span<const std::string> cells) const;
    std::string Cell(int row, int column) const;

    std::vector<int> SelectedRows() const;
    // The row that was clicked last.
    std::optional<int> SelectionMark() const;

private:
    HWND list_ = nullptr;
};

class TreeView {
public:
    struct Item {
        std::wstring text;
        int image = 0;
        int selectedImage = 0;
        LPARAM data = 0;
    };

    TreeView() = default;
    // Also gives the rows some air.
    explicit TreeView(HWND tree);

    HWND Handle() const { return tree_; }

    HTREEITEM Append(HTREEITEM parent, Item item) const;
    void Update(HTREEITEM handle, Item item) const;
    // With everything below it.
    void Delete(HTREEITEM item) const;

    // 0 for a null item.
    LPARAM Data(HTREEITEM item) const;
    std::vector<HTREEITEM> Children(HTREEITEM item) const;
    // Whether the item has the button that expands it, whatever is below it now.
    void SetExpandable(HTREEITEM item, bool expandable) const;
    bool IsExpanded(HTREEITEM item) const;
    void Expand(HTREEITEM item) const;

    HTREEITEM Selection() const;
    // Selects the item under the mouse pointer, if there is one.
    void SelectAtCursor() const;

private:
    HWND tree_ = nullptr;
};

// Opens the first sub-menu of a menu resource at the mouse pointer; `owner` gets the command.
void ShowContextMenu(HWND owner, const wchar_t* menuName);

}  // namespace vantrel::ui

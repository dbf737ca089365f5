// Tells tests/kit/desktop.py what other programs' windows show. It only looks; input comes from the screen.
//
// Each line of the standard input is a question: "windows", "rows HANDLE" of a list view, "items HANDLE" of
// a tree view, "tabs HANDLE" of a tab control. The answer is one line for each thing found and then an empty
// line. A line holds the thing's rectangle on the screen, further numbers, and texts as 'x' and hexadecimal
// UTF-16.
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <iostream>
#include <string>

#include "common/text.h"
#include "ui/window_info.h"

namespace {

using namespace vantrel;

using TextBuffer = std::array<wchar_t, 1024>;

// A value in the process of a window, for the messages whose pointers the system does not carry over.
template <class T>
class Remote {
public:
    Remote(HWND window, const T& value) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        address_ = VirtualAllocEx(process_, nullptr, sizeof(T), MEM_COMMIT, PAGE_READWRITE);
        WriteProcessMemory(process_, address_, &value, sizeof(T), nullptr);
    }
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;
    ~Remote() {
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }

    void* Address() const { return address_; }
    T Read() const {
        T value{};
        ReadProcessMemory(process_, address_, &value, sizeof(T), nullptr);
        return value;
    }

private:
    HANDLE process_;
    void* address_;
};

// Sends a message whose second parameter points to `value`, and gives the value as it came back.
template <class T>
T Ask(HWND window, UINT message, WPARAM wParam, const T& value) {
    const Remote<T> remote(window, value);
    SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(remote.Address()));
    return remote.Read();
}

void PrintText(std::wstring_view text) {
    std::cout << " x" << ToHex(std::as_bytes(std::span(text)));
}

template <class Item>
void PrintItemText(HWND window, UINT message, WPARAM wParam, Item item) {
    const Remote<TextBuffer> text(window, {});
    item.pszText = static_cast<wchar_t*>(text.Address());
    item.cchTextMax = TextBuffer().size();
    Ask(window, message, wParam, item);
    PrintText(text.Read().data());
}

void PrintRect(HWND relativeTo, RECT rect) {
    MapWindowPoints(relativeTo, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    std::cout << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM /*unused*/) {
    if (IsWindowVisible(window)) {
        TextBuffer text{};
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        PrintRect(nullptr, ui::WindowRect(window));
        std::cout << ' ' << HandleToLong(window) << ' ' << HandleToLong(GetAncestor(window, GA_ROOT)) << ' '
                  << GetDlgCtrlID(window) << ' ' << (IsWindowEnabled(window) != FALSE);
        PrintText(ui::ClassName(window));
        PrintText(text.data());
        std::cout << '\n';
    }
    return TRUE;
}

BOOL CALLBACK PrintWindowAndChildren(HWND window, LPARAM /*unused*/) {
    PrintWindow(window, 0);
    EnumChildWindows(window, &PrintWindow, 0);
    return TRUE;
}

void PrintRows(HWND list) {
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        PrintRect(list, Ask(list, LVM_GETITEMRECT, row, RECT{.left = LVIR_LABEL}));
        std::cout << ' ' << (ListView_GetItemState(list, row, LVIS_SELECTED) != 0) << " 0";
        for (int column = 0; column < columns; ++column) {
            PrintItemText(list, LVM_GETITEMTEXTW, row, LVITEMW{.iSubItem = column});
        }
        std::cout << '\n';
    }
}

// Those that are not inside a closed item, as far as a window can show them.
void PrintItems(HWND tree) {
    constexpr int kMaxItems = 40;
    union RectQuestion {
        HTREEITEM item;
        RECT rect;
    };
    HTREEITEM item = TreeView_GetRoot(tree);
    for (int count = 0; item != nullptr && count < kMaxItems;
         ++count, item = TreeView_GetNextVisible(tree, item)) {
        PrintRect(tree, Ask(tree, TVM_GETITEMRECT, TRUE, RectQuestion{item}).rect);
        std::cout << ' ' << (item == TreeView_GetSelection(tree)) << ' '
                  << Ask(tree, TVM_GETITEMW, 0, TVITEMW{.mask = TVIF_IMAGE, .hItem = item}).iImage;
        PrintItemText(tree, TVM_GETITEMW, 0, TVITEMW{.mask = TVIF_TEXT, .hItem = item});
        std::cout << '\n';
    }
}

void PrintTabs(HWND tabs) {
    for (int tab = 0; tab < TabCtrl_GetItemCount(tabs); ++tab) {
        PrintRect(tabs, Ask(tabs, TCM_GETITEMRECT, tab, RECT{}));
        std::cout << ' ' << (tab == TabCtrl_GetCurSel(tabs)) << " 0";
        PrintItemText(tabs, TCM_GETITEMW, tab, TCITEMW{.mask = TCIF_TEXT});
        std::cout << '\n';
    }
}

}  // namespace

int main() {
    for (std::string line; std::getline(std::cin, line); std::cout << std::endl) {
        const auto [question, handle, hasHandle] = SplitAtFirst(line, ' ');
        const auto window = static_cast<HWND>(LongToHandle(static_cast<long>(LeadingNumber(handle))));
        if (question == "rows") {
            PrintRows(window);
        } else if (question == "items") {
            PrintItems(window);
        } else if (question == "tabs") {
            PrintTabs(window);
        } else {
            EnumWindows(&PrintWindowAndChildren, 0);
        }
    }
}

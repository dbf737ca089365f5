// The kinds of window that can be skinned. The numbers stand in skin files and in the host's calls.
#pragma once

namespace vantrel::skin {

enum WindowKind : int {
    WK_NONE = -1,
    WK_BUTTON = 1,
    WK_EDIT = 2,
    WK_COMBOBOX = 3,
    WK_SCROLLBAR = 4,
    WK_LISTBOX = 5,
    WK_STATIC = 6,
    WK_RADIOBOX = 7,
    WK_CHECKBOX = 8,
    WK_DIALOG = 9,
    WK_PROGRESS = 10,
    WK_POPUPMENU = 11,
    WK_UPDOWN = 12,
    WK_TRACKBAR = 13,
    WK_GROUPBOX = 14,
    WK_TREEVIEW = 15,
    WK_LISTVIEW = 16,
    WK_TOOLTIP = 17,
    WK_HEADER = 18,
    WK_IPADDRESS = 19,
    WK_HOTKEY = 20,
    WK_RICHEDIT = 21,
    WK_ANIMATE = 22,
    WK_TAB = 23,
    WK_MONTHCAL = 24,
    WK_DATETIME = 25,
    WK_STATUSBAR = 26,
    WK_TOOLBAR = 27,
    WK_REBAR = 28,
    WK_CONTROLBAR = 29,
    WK_FRAME = 30,
    WK_MINIFRAME = 31,
    WK_SHADOW = 32,
};

}  // namespace vantrel::skin

#include "skin/model/skin_rules.h"

#include <algorithm>

namespace vantrel::skin {
namespace {

struct ClassKindEntry {
    std::wstring_view prefix;
    WindowKind kind;
};

// The first match wins, which tells the two kinds of frame apart.
constexpr ClassKindEntry kClassTable[] = {
    {L"Button", WK_BUTTON},
    {L"tooltips_class32", WK_TOOLTIP},
    {L"Edit", WK_EDIT},
    {L"Static", WK_STATIC},
    {L"#32770", WK_DIALOG},
    {L"CheckBox", WK_CHECKBOX},
    {L"RadioBox", WK_RADIOBOX},
    {L"#32768", WK_POPUPMENU},
    {L"ListBox", WK_LISTBOX},
    {L"ComboBox", WK_COMBOBOX},
    {L"ScrollBar", WK_SCROLLBAR},
    {L"msctls_trackbar32", WK_TRACKBAR},
    {L"msctls_updown32", WK_UPDOWN},
    {L"msctls_progress32", WK_PROGRESS},
    {L"SysTreeView32", WK_TREEVIEW},
    {L"SysListView32", WK_LISTVIEW},
    {L"SysHeader32", WK_HEADER},
    {L"msctls_hotkey32", WK_HOTKEY},
    {L"SysIPAddress32", WK_IPADDRESS},
    {L"RichEdit20A", WK_RICHEDIT},
    {L"SysAnimate32", WK_ANIMATE},
    {L"SysTabControl32", WK_TAB},
    {L"SysMonthCal32", WK_MONTHCAL},
    {L"SysDateTimePick32", WK_DATETIME},
    {L"msctls_statusbar32", WK_STATUSBAR},
    {L"ToolbarWindow32", WK_TOOLBAR},
    {L"ReBarWindow32", WK_REBAR},
    {L"AfxControlBar42", WK_CONTROLBAR},
    {L"Afx:400000:8:10011:0:0", WK_MINIFRAME},
    {L"Afx:400000", WK_FRAME},
    {L"SysShadow", WK_SHADOW},
};

WindowKind ClassifyButton(std::uint32_t style) {
    enum Type : std::uint32_t {
        kPush,
        kDefaultPush,
        kCheck,
        kAutoCheck,
        kRadio,
        kThreeState,
        kAutoThreeState,
        kGroup,
        kAutoRadio = 9,
    };
    constexpr std::uint32_t kTypeMask = 0x1F;
    constexpr std::uint32_t kPushLike = 0x1000;

    const bool pushLike = (style & kPushLike) != 0;
    switch (style & kTypeMask) {
        case kPush:
        case kDefaultPush:
            return WK_BUTTON;
        case kCheck:
        case kAutoCheck:
        case kThreeState:
        case kAutoThreeState:
            return pushLike ? WK_BUTTON : WK_CHECKBOX;
        case kRadio:
        case kAutoRadio:
            return pushLike ? WK_BUTTON : WK_RADIOBOX;
        case kGroup:
            return WK_GROUPBOX;
        default:
            return WK_NONE;
    }
}

// The test is coarse: it also takes in centred texts and icons, and hosts lay out their dialogs for that.
bool IsOwnerDrawn(WindowKind kind, std::uint32_t style) {
    return (kind == WK_STATIC || kind == WK_TAB) && (style & 1) != 0;
}

}  // namespace

WindowKind Classify(std::wstring_view className, std::uint32_t style) {
    if (className == L"Button") {
        return ClassifyButton(style);
    }
    const auto* entry = std::ranges::find_if(kClassTable, [&](const ClassKindEntry& candidate) {
        return className.starts_with(candidate.prefix);
    });
    return entry == std::end(kClassTable) ? WK_NONE : entry->kind;
}

bool SkinRules::ShouldSkin(WindowKind kind, std::uint32_t style, int id) const {
    if (kind == WK_NONE || (id >= kFirstReservedId && id <= kLastReservedId) ||
        std::ranges::count(NeverSkinKinds, kind) != 0 || std::ranges::count(NeverSkinIds, id) != 0) {
        return false;
    }
    return SkinOwnerDrawFlag != 0 || !IsOwnerDrawn(kind, style);
}

}  // namespace vantrel::skin

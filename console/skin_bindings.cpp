#include "console/skin_bindings.h"

#include <iterator>

#include "console/pages/resource_ids.h"
#include "platform/win32/wide.h"
#include "skin/glaseth.h"

namespace vantrel::console {
namespace {

constexpr int kPopupMenuKind = 11;
constexpr int kMonthCalendarKind = 24;
constexpr int kUnskinnedKinds[] = {kPopupMenuKind, kMonthCalendarKind};
constexpr int kUnskinnedIds[] = {IDD_PUBLISH, IDD_SETTINGS, IDD_EXPORT, IDD_ONLINE, IDD_STATISTICS};

constexpr int kMainWindowElement = 101;

struct Binding {
    int element;
    int control;
};

constexpr Binding kBindings[] = {
    {102, IDC_NAV_PUBLISH},        {103, IDC_NAV_SETTINGS},   {104, IDC_NAV_EXPORT},
    {105, IDC_NAV_ONLINE},         {106, IDC_NAV_STATISTICS}, {107, IDC_CURRENT_PUBLISH},
    {108, IDC_CURRENT_SETTINGS},   {109, IDC_CURRENT_EXPORT}, {110, IDC_CURRENT_ONLINE},
    {111, IDC_CURRENT_STATISTICS}, {112, IDC_CONNECTED},      {113, IDC_NOT_CONNECTED},
    {114, IDC_HELP_FILE},          {115, IDC_ADD_FOLDER},     {116, IDC_REMOVE_FOLDER},
};

}  // namespace

bool LoadConsoleSkin(const std::string& path) {
    const bool loaded = SkinLoad(platform::FromWide(platform::ToWide(path), CP_ACP).c_str()) != 0;
    BuildUnSkinCtrlType(std::size(kUnskinnedKinds), kUnskinnedKinds);
    BuildUnSkinCtrlID(std::size(kUnskinnedIds), kUnskinnedIds);
    for (const Binding& binding : kBindings) {
        BindRes2CtrlbyID(binding.element, binding.control);
    }
    return loaded;
}

void BindMainWindow(HWND window) {
    BindRes2CtrlbyHWND(kMainWindowElement, window);
}

}  // namespace vantrel::console

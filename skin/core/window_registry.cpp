#include "skin/core/window_registry.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "skin/paint/gdi_backend.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ERASENOW;

WindowKind KindOf(HWND window) {
    return Classify(ui::ClassName(window), ui::Style(window));
}

SkinnedWindow* ObjectOf(HWND window) {
    return ui::MessageLink::Find<SkinnedWindow>(window);
}

}  // namespace

void WindowRegistry::Attach(HWND window, AttachTime time) {
    const WindowKind kind = KindOf(window);
    if (!rules_.ShouldSkin(kind, ui::Style(window), GetDlgCtrlID(window))) {
        return;
    }
    // A dialog without a caption is a page inside another window and has no frame to draw.
    const bool isPage = kind == WK_DIALOG && (ui::Style(window) & WS_CAPTION) != WS_CAPTION;
    if (!isPage && ObjectOf(window) == nullptr) {
        const bool alpha = GetSkinManager().IsAlphaSkin();
        if (alpha && kind == WK_FRAME) {
            ShowLibraryMessage(L"The Alpha-skin Can't be used in SDI/MDI Frame,please change another");
        } else if (alpha && kind == WK_DIALOG) {
            CreateAlphaDialog(window, time);
        } else {
            Create(kind, window, time);
        }
    }
    RedrawWindow(window, nullptr, nullptr, kRedrawNow | RDW_ALLCHILDREN);
}

void WindowRegistry::Detach(HWND window) {
    if (SkinnedWindow* object = ObjectOf(window)) {
        object->Detach();
        RedrawWindow(window, nullptr, nullptr, kRedrawNow);
    }
}

void WindowRegistry::ReleaseAll() {
    for (auto& object : std::exchange(live_, {})) {
        object->Detach();
        retired_.push_back(std::move(object));
    }
}

bool WindowRegistry::BindDialog(HWND window, int resourceId) {
    SkinnedWindow* object = ObjectOf(window);
    if (object == nullptr || KindOf(window) != WK_DIALOG) {
        return false;
    }
    object->BindElement(resourceId);
    return true;
}

void WindowRegistry::Create(WindowKind kind, HWND window, AttachTime time) {
    const auto creator = std::ranges::find(creators_, kind, &Creator::kind);
    if (creator == creators_.end()) {
        return;
    }
    SkinnedWindow& object = *live_.emplace_back(creator->create());
    const auto binding = rules_.ControlResBindings.find(GetDlgCtrlID(window));
    if (creator->binding == Binding::Applied && binding != rules_.ControlResBindings.end()) {
        object.BindElement(binding->second);
    }
    object.Attach(window, time);
}

void WindowRegistry::CreateAlphaDialog(HWND window, AttachTime time) {
    alphaAttached_ = true;
    SkinnedWindows objects = alphaCreator_(window, time);
    std::ranges::move(objects, std::back_inserter(live_));
}

}  // namespace vantrel::skin

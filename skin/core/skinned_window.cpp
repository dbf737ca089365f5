#include "skin/core/skinned_window.h"

#include "ui/window_info.h"

namespace vantrel::skin {

bool SkinnedWindow::Attach(HWND window, AttachTime time) {
    if (!Subclass(window)) {
        return false;
    }
    OnAttach(time);
    return true;
}

void SkinnedWindow::Detach() {
    if (Handle() != nullptr) {
        OnDetach();
        Unsubclass();
    }
}

bool SkinnedWindow::BindElement(int resourceId) {
    auto element = GetSkinManager().FindExtraElement(static_cast<std::uint32_t>(resourceId), Kind());
    if (!element) {
        return false;
    }
    bound_ = std::move(element);
    return true;
}

bool HasBorderStyle(HWND window) {
    return (ui::Style(window) & (WS_BORDER | WS_DLGFRAME)) != 0 ||
           (ui::ExStyle(window) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE)) != 0;
}

}  // namespace vantrel::skin

#include "skin/controls/reflection.h"

namespace vantrel::skin {
namespace {

HWND SenderOf(const Message& message) {
    switch (message.id) {
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_COMMAND:
            return reinterpret_cast<HWND>(message.lParam);
        case WM_NOTIFY:
            return message.lParam != 0 ? reinterpret_cast<const NMHDR*>(message.lParam)->hwndFrom : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

class ReflectingControl::Reflector : public ui::MessageLink, public std::enable_shared_from_this<Reflector> {
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const HWND sender = SenderOf({message, wParam, lParam});
        if (auto* target = sender != nullptr ? Find<ReflectingControl>(sender) : nullptr) {
            if (const auto result = target->OnReflected({message, wParam, lParam})) {
                return *result;
            }
        }
        return DefaultProc(message, wParam, lParam);
    }
};

void ReflectingControl::OnAttach(AttachTime /*time*/) {
    const HWND parent = GetParent(Handle());
    if (GetWindowThreadProcessId(parent, nullptr) != GetCurrentThreadId()) {
        return;
    }
    if (auto* present = Find<Reflector>(parent)) {
        reflector_ = present->shared_from_this();
        return;
    }
    reflector_ = std::make_shared<Reflector>();
    reflector_->Subclass(parent);
}

const NMCUSTOMDRAW* AsCustomDraw(const Message& message) {
    const auto* draw =
        message.id == WM_NOTIFY ? reinterpret_cast<const NMCUSTOMDRAW*>(message.lParam) : nullptr;
    return draw != nullptr && draw->hdr.code == static_cast<UINT>(NM_CUSTOMDRAW) ? draw : nullptr;
}

}  // namespace vantrel::skin

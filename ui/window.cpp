#include "ui/window.h"

#include <utility>

#include "ui/geometry.h"

namespace vantrel::ui {
namespace {

CreationScope* innermostScope = nullptr;

}  // namespace

bool Window::Create(const WindowPlan& plan) {
    const CreationScope scope(*this);
    return CreateWindowExW(plan.exStyle, plan.className, plan.text, plan.style, plan.rect.left, plan.rect.top,
                           Width(plan.rect), Height(plan.rect), plan.parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(plan.id)), ThisModule(),
                           nullptr) != nullptr;
}

void Window::Destroy() {
    if (Handle() != nullptr) {
        DestroyWindow(Handle());
    }
}

CreationScope::CreationScope(Window& object)
    : object_(&object),
      outer_(std::exchange(innermostScope, this)),
      hook_(SetWindowsHookExW(WH_CBT, &OnEvent, nullptr, GetCurrentThreadId())) {}

CreationScope::~CreationScope() {
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
    }
    innermostScope = outer_;
}

LRESULT CALLBACK CreationScope::OnEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && innermostScope != nullptr && innermostScope->object_ != nullptr) {
        std::exchange(innermostScope->object_, nullptr)->Subclass(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const wchar_t*>(&innermostScope), &module);
    return module;
}

}  // namespace vantrel::ui

#include "skin/core/thread_skin.h"

#include <utility>
#include <vector>

#include "skin/paint/gdi_backend.h"

namespace vantrel::skin {
namespace {

// The system sends this to a popup menu before it shows it, also to one whose window it uses again.
constexpr UINT kSizeMenuWindow = 0x01E2;

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectWithDescendants(HWND window, LPARAM list) {
    Collect(window, list);
    EnumChildWindows(window, &Collect, list);
    return TRUE;
}

BOOL CALLBACK RepaintWhole(HWND window, LPARAM /*unused*/) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}

// Parents come before their children. Skinning moves windows about, so the list is made first.
std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), &CollectWithDescendants, reinterpret_cast<LPARAM>(&windows));
    std::erase_if(windows, [](HWND window) {
        return GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId();
    });
    return windows;
}

}  // namespace

bool ThreadSkin::Load(std::wstring_view path) {
    const bool isSkinFile = path.ends_with(L"osk") || path.ends_with(L"OSK");
    // The text form of a skin is a known name without a reader.
    if (!isSkinFile && !path.ends_with(L"ini") && !path.ends_with(L"INI")) {
        return false;
    }
    Unload();
    GdiBackend backend;
    if (!isSkinFile || !GetSkinManager().Load(path, backend)) {
        return false;
    }
    // The hook comes first, for the tool-tips that existing dialogs are given.
    hooked_ = this;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &SkinHookProc, nullptr, GetCurrentThreadId());
    for (const HWND window : ThreadWindows()) {
        RefuseAfterAlphaDialog();
        registry_.Attach(window, AttachTime::Later);
    }
    // Controls that let their parent show through have just painted over their own native picture.
    EnumThreadWindows(GetCurrentThreadId(), &RepaintWhole, 0);
    return true;
}

void ThreadSkin::Unload() {
    if (hook_ != nullptr) {
        RefuseAfterAlphaDialog();
        RemoveHook();
        for (const HWND window : ThreadWindows()) {
            WindowRegistry::Detach(window);
        }
    }
    registry_.ReleaseAll();
}

LRESULT CALLBACK ThreadSkin::SkinHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.message == WM_CREATE) {
        hooked_->registry_.Attach(sent.hwnd, AttachTime::AtCreation);
    } else if (sent.message == kSizeMenuWindow) {
        hooked_->registry_.Attach(sent.hwnd, AttachTime::Later);
    }
    return CallNextHookEx(hooked_->hook_, code, wParam, lParam);
}

void ThreadSkin::RemoveHook() {
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(std::exchange(hook_, nullptr));
    }
}

void ThreadSkin::RefuseAfterAlphaDialog() const {
    if (registry_.AlphaAttached()) {
        ShowLibraryMessage(
            L"Alpha skin can't be dynamic install/uninstall, please change the usage or ask for help");
        ExitProcess(0);
    }
}

}  // namespace vantrel::skin

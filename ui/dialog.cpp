#include "ui/dialog.h"

#include <commctrl.h>

#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::ui {
namespace {

// Gives the new control, which has taken the place of the old one in the tab order.
HWND RemakeAt(HWND control, const RECT& rect) {
    HWND dialog = GetParent(control);
    HWND remade =
        CreateWindowExW(ExStyle(control), ClassName(control).c_str(), L"", Style(control), rect.left,
                        rect.top, Width(rect), Height(rect), dialog,
                        reinterpret_cast<HMENU>(GetWindowLongPtrW(control, GWLP_ID)), ThisModule(), nullptr);
    SendMessageW(remade, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(dialog)), FALSE);
    SetWindowPos(remade, control, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(control);
    return remade;
}

// A dialog unit is more than a pixel, so undoing the system's scaling gives the template's numbers back.
void PlaceControlsInPixels(HWND dialog) {
    RECT base{0, 0, 4, 8};
    MapDialogRect(dialog, &base);
    const auto across = [&](int scaled) { return MulDiv(scaled, 4, base.right); };
    const auto down = [&](int scaled) { return MulDiv(scaled, 8, base.bottom); };
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        const RECT old = WindowRectIn(control, dialog);
        const RECT rect = RectAt(across(old.left), down(old.top), across(Width(old)), down(Height(old)));
        if (ClassName(control) == WC_IPADDRESSW) {
            control = RemakeAt(control, rect);  // It lays out its fields only once.
        } else {
            MoveTo(control, rect);
        }
    }
}

// The object's own procedure does the work. The first control gets the focus when the dialog is shown:
// asking for it earlier activates a window that is still hidden, and its caption then looks inactive.
INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

bool Dialog::CreateFromTemplate(HWND parent) {
    {
        const CreationScope scope(*this);
        if (CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(templateId_), parent, &DialogProc, 0) ==
            nullptr) {
            return false;
        }
    }
    if (units_ == Units::Pixels) {
        PlaceControlsInPixels(Handle());
    }
    if (modal_) {
        CentreWindow(Handle());
    }
    OnInitDialog();
    return true;
}

bool Dialog::CreateChild(HWND parent) {
    return CreateFromTemplate(parent);
}

int Dialog::RunModal(HWND owner) {
    modal_ = true;
    result_.reset();
    owner = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (!CreateFromTemplate(owner)) {
        return -1;
    }
    const bool ownerWasEnabled = owner != nullptr && !EnableWindow(owner, FALSE);
    if (!result_) {
        ShowWindow(Handle(), SW_SHOWNORMAL);
    }
    PumpUntilEnded();

    // The owner is enabled first, or the system would activate some other program's window.
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
    }
    ShowWindow(Handle(), SW_HIDE);
    Destroy();
    return result_.value_or(IDCANCEL);
}

void Dialog::PumpUntilEnded() {
    MSG message{};
    while (!result_ && Handle() != nullptr) {
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the loops around this one
            return;
        }
        if (!PreTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void Dialog::End(int result) {
    result_ = result;
    // A message that was sent, not posted, does not make the loop look at the result.
    PostMessageW(Handle(), WM_NULL, 0, 0);
}

bool Dialog::PreTranslateMessage(MSG& message) {
    return IsDialogMessageW(Handle(), &message) != FALSE;
}

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HandleCommand(LOWORD(wParam), HIWORD(wParam))) {
        return 0;
    }
    if (message == WM_TIMER && HandleTimer(wParam)) {
        return 0;
    }
    if (message == WM_NOTIFY) {
        if (const auto result = HandleNotify(*reinterpret_cast<const NMHDR*>(lParam))) {
            return *result;
        }
    }
    return DefaultProc(message, wParam, lParam);
}

// Goes by the id alone: a skinned button's click carries no window handle.
bool Dialog::HandleCommand(int id, int code) {
    if (code != BN_CLICKED) {
        return false;
    }
    if (const auto found = commands_.find(id); found != commands_.end()) {
        found->second();
        return true;
    }
    if (modal_ && (id == IDOK || id == IDCANCEL)) {
        End(id);
        return true;
    }
    return false;
}

std::optional<LRESULT> Dialog::HandleNotify(const NMHDR& notification) {
    if (auto* control = Find<Control>(notification.hwndFrom)) {
        if (const auto result = control->OnReflectedNotify(notification)) {
            return result;
        }
    }
    const auto found = notifications_.find({static_cast<int>(notification.idFrom), notification.code});
    if (found == notifications_.end()) {
        return std::nullopt;
    }
    found->second();
    return 1;
}

bool Dialog::HandleTimer(UINT_PTR id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        return false;
    }
    if (Timer& timer = found->second; !std::exchange(timer.running, true)) {
        timer.handler();
        timer.running = false;
    }
    return true;
}

void Dialog::OnCommand(int id, Handler handler) {
    commands_[id] = std::move(handler);
}

void Dialog::OnCommand(std::initializer_list<int> ids, const Handler& handler) {
    for (const int id : ids) {
        OnCommand(id, handler);
    }
}

void Dialog::OnNotify(int controlId, UINT code, Handler handler) {
    notifications_[{controlId, code}] = std::move(handler);
}

void Dialog::StartTimer(UINT_PTR id, std::chrono::milliseconds period, Handler handler) {
    timers_[id] = {.handler = std::move(handler)};
    SetTimer(Handle(), id, static_cast<UINT>(period.count()), nullptr);
}

bool Dialog::ReadControls() {
    DataExchange exchange(Handle(), DataExchange::Direction::FromControls);
    Exchange(exchange);
    return exchange.Ok();
}

void Dialog::WriteControls() {
    DataExchange exchange(Handle(), DataExchange::Direction::ToControls);
    Exchange(exchange);
}

// Both leave alone what is right already: a skinned control repaints itself on every change.

void Dialog::Enable(std::initializer_list<int> ids, bool enabled) const {
    for (const int id : ids) {
        if ((IsWindowEnabled(Item(id)) != FALSE) != enabled) {
            EnableWindow(Item(id), enabled);
        }
    }
}

void Dialog::Show(std::initializer_list<int> ids, bool shown) const {
    for (const int id : ids) {
        if (((Style(Item(id)) & WS_VISIBLE) != 0) != shown) {
            ShowWindow(Item(id), shown ? SW_SHOW : SW_HIDE);
        }
    }
}

}  // namespace vantrel::ui

// A dialog made from a template of this module: a modal window, or a page inside another window.
// Only the thread that owns the windows uses this; nothing is locked.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>

#include "ui/data_exchange.h"
#include "ui/window.h"

namespace vantrel::ui {

// A control with an object of its own, which sees the control's notifications before the dialog does.
class Control : public Window {
public:
    // A result ends the notification's way.
    virtual std::optional<LRESULT> OnReflectedNotify(const NMHDR& notification) = 0;
};

class Dialog : public Window {
public:
    // How the template's controls are measured. Dialog units follow the font's Latin letters; pixels
    // suit a layout of Chinese texts, whose width is the same in every font, around a skin's pictures.
    enum class Units { Dialog, Pixels };

    explicit Dialog(int templateId, Units units = Units::Dialog) : templateId_(templateId), units_(units) {}

    // Shows the dialog, with the top-level window of `owner` disabled, until End. Gives End's result,
    // or -1 when the dialog could not be made.
    int RunModal(HWND owner = nullptr);
    // The template decides whether the page is visible.
    bool CreateChild(HWND parent);

protected:
    using Handler = std::function<void()>;

    // The controls exist; the place to register handlers and to call WriteControls.
    virtual void OnInitDialog() {}
    // Names each control with its variable, for both directions.
    virtual void Exchange(DataExchange&) {}
    // In a modal loop, sees every queued message first. True when the message is dealt with.
    virtual bool PreTranslateMessage(MSG& message);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // For a button's click and for a menu item. Without a handler, IDOK and IDCANCEL end a modal dialog.
    void OnCommand(int id, Handler handler);
    void OnCommand(std::initializer_list<int> ids, const Handler& handler);
    // The notification's result is 1, which tells a control that a click needs no more handling.
    void OnNotify(int controlId, UINT code, Handler handler);
    // The handler never runs inside itself, not even while it shows a message box.
    void StartTimer(UINT_PTR id, std::chrono::milliseconds period, Handler handler);

    // False when a control holds what it may not; the user has been told and the control has the focus.
    [[nodiscard]] bool ReadControls();
    void WriteControls();

    HWND Item(int id) const { return GetDlgItem(Handle(), id); }
    void Enable(std::initializer_list<int> ids, bool enabled) const;
    void Show(std::initializer_list<int> ids, bool shown) const;

    void End(int result);

private:
    struct Timer {
        Handler handler;
        bool running = false;
    };

    bool CreateFromTemplate(HWND parent);
    void PumpUntilEnded();
    bool HandleCommand(int id, int code);
    std::optional<LRESULT> HandleNotify(const NMHDR& notification);
    bool HandleTimer(UINT_PTR id);

    int templateId_;
    Units units_;
    bool modal_ = false;
    std::optional<int> result_;
    std::map<int, Handler> commands_;
    std::map<std::pair<int, UINT>, Handler> notifications_;
    std::map<UINT_PTR, Timer> timers_;
};

}  // namespace vantrel::ui

// The base of every page: the page colour, and the messages that all pages show.
#pragma once

#include <optional>
#include <string>

#include "console/pages/console_state.h"
#include "ui/dialog.h"

namespace vantrel::console {

inline constexpr const wchar_t* kHintCaption = L"提示";
inline constexpr const wchar_t* kFailureCaption = L"操作失败";
inline constexpr const wchar_t* kSaveFailedText = L"设置保存失败";

// Answers the messages that give a dialog, and those of its controls that no skin draws, the page colour.
std::optional<LRESULT> PaintPageColour(HWND dialog, UINT message, WPARAM wParam);

class CColorBackDlg : public ui::Dialog {
public:
    CColorBackDlg(int templateId, ConsoleState& state) : Dialog(templateId, Units::Pixels), state_(state) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // For a page whose size is not the template's.
    virtual void OnSize(const RECT& /*client*/) {}

    ConsoleState& State() const { return state_; }
    CLocalStore& Store() const { return state_.store; }
    netlib::ILintrove& Lintrove() const { return state_.lintrove; }

    // False, after telling the provider, while the console is not connected.
    [[nodiscard]] bool RequireLink() const;
    // False, after showing the library's text for it, when a request has failed.
    bool CheckResult(netlib::NetErrorCode result, const std::wstring& advice = {}) const;

    void Hint(const std::wstring& text) const;
    void ReportFailedRequest(const std::wstring& detail = {}) const;

private:
    ConsoleState& state_;
};

}  // namespace vantrel::console

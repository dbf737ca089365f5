// Frame windows keep their title themselves, so that the system has no reason to draw a caption, and leave
// their client area to the windows inside it. GUI thread only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

#include "ui/gdi.h"

namespace vantrel::skin {

// `Base` is a CaptionedWindow.
template <class Base>
class WithOwnTitle : public Base {
protected:
    void OnAttach(AttachTime time) override {
        title_.resize(static_cast<size_t>(this->DefaultProc(WM_GETTEXTLENGTH, 0, 0)));
        title_.resize(static_cast<size_t>(
            this->DefaultProc(WM_GETTEXT, title_.size() + 1, reinterpret_cast<LPARAM>(title_.data()))));
        Base::OnAttach(time);
    }

    void OnDetach() override {
        this->DefaultProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title_.c_str()));
        Base::OnDetach();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_SETTEXT:
                title_ = lParam != 0 ? reinterpret_cast<const wchar_t*>(lParam) : L"";
                this->PaintNonClient(Base::Repaint::State);
                return 1;
            case WM_GETTEXT:
                return wParam != 0 && lParam != 0 ? CopyTitle(reinterpret_cast<wchar_t*>(lParam), wParam) : 0;
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(title_.size());
            case WM_PAINT: {
                const ui::PaintDC validate(this->Handle());
                return 1;
            }
            case WM_ERASEBKGND:
                return 1;
            default:
                return Base::WindowProc(message, wParam, lParam);
        }
    }

private:
    LRESULT CopyTitle(wchar_t* buffer, size_t size) const {
        std::fill_n(buffer, size, L'\0');
        return static_cast<LRESULT>(title_.copy(buffer, size - 1));
    }

    std::wstring title_;
};

}  // namespace vantrel::skin

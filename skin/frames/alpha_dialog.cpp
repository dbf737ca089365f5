#include "skin/frames/alpha_dialog.h"

#include <utility>

#include "skin/frames/alpha_companion.h"
#include "skin/frames/alpha_picture.h"
#include "skin/frames/alpha_templates.h"
#include "skin/paint/rects.h"
#include "ui/gdi.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr DWORD kAllBits = ~DWORD{0};

bool RegisterAlphaClass(HINSTANCE module, const wchar_t* name) {
    const WNDCLASSW description{.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                                .lpfnWndProc = &DefWindowProcW,
                                .hInstance = module,
                                .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                                .hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                .lpszClassName = name};
    return RegisterClassW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CreateFromTemplate(ui::Window& object, int templateId, HWND owner) {
    const ui::CreationScope scope(object);
    return CreateDialogParamW(ui::ThisModule(), MAKEINTRESOURCEW(templateId), owner, nullptr, 0) != nullptr;
}

}  // namespace

bool RegisterAlphaClasses(HINSTANCE module) {
    return RegisterAlphaClass(module, L"KVALPHAWINDOW") && RegisterAlphaClass(module, L"KVALPHACHILDWINDOW");
}

SkinnedWindows CreateAlphaDialog(HWND dialog, AttachTime time) {
    const HWND parent = GetParent(dialog) != nullptr ? GetParent(dialog) : GetWindow(dialog, GW_OWNER);
    auto first = std::make_unique<COrvaneAlphaCompanion>();
    auto second = std::make_unique<COrvaneAlphaCompanion>();
    auto layered = std::make_unique<COrvaneAlphaDialog>(*first, *second, parent);
    first->Link(*layered, *layered, second.get());
    second->Link(*layered, *first, nullptr);
    if (!CreateFromTemplate(*layered, ALPHA_WINDOW_TEMPLATE, parent) ||
        !CreateFromTemplate(*first, ALPHA_CHILD_TEMPLATE, layered->Handle())) {
        layered->Destroy();
        return {};
    }
    layered->Imitate(dialog);

    const RECT client = ui::ClientRect(dialog);
    second->Attach(dialog, time);
    SetParent(dialog, first->Handle());
    ui::ModifyExStyle(dialog, WS_EX_CLIENTEDGE, 0);
    ui::ModifyStyle(dialog, kAllBits, WS_VISIBLE);
    ui::MoveTo(first->Handle(), client);
    ShowWindow(first->Handle(), SW_SHOW);
    ShowWindow(layered->Handle(), SW_SHOW);
    layered->Compose();

    SkinnedWindows objects;
    objects.push_back(std::move(second));
    objects.push_back(std::move(layered));
    objects.push_back(std::move(first));
    return objects;
}

void COrvaneAlphaDialog::Imitate(HWND dialog) {
    ui::ModifyStyle(Handle(), kAllBits, ui::Style(dialog) & ~DWORD{WS_VISIBLE});
    ui::ModifyExStyle(Handle(), kAllBits, ui::ExStyle(dialog) | WS_EX_LAYERED);
    ReadStyles();
    SetWindowTextW(Handle(), ui::WindowText(dialog).substr(0, MAX_PATH - 1).c_str());
}

void COrvaneAlphaDialog::Compose() const {
    if (Handle() == nullptr || secondCompanion_.Handle() == nullptr) {
        return;
    }
    const std::wstring title = ui::WindowText(secondCompanion_.Handle());
    std::vector<AlphaButton> buttons;
    for (const auto& [button, box] : Buttons()) {
        buttons.push_back(
            {&Element().alpha.CaptionSets[RoleOf(button, GetShowState())][StateOf(button)], box});
    }
    UpdateAlphaFrame(Handle(), Element(), buttons, title);
}

void COrvaneAlphaDialog::Close() {
    if (Handle() != nullptr && !std::exchange(closing_, true)) {
        EnableDialogParent();
        ShowWindow(firstCompanion_.Handle(), SW_HIDE);
        ShowWindow(Handle(), SW_HIDE);
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
    }
}

LRESULT COrvaneAlphaDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOVE:
            PlaceFirstCompanion();
            break;
        case WM_SIZE:
            if (std::exchange(inSizing_, true)) {
                return 1;
            }
            PlaceFirstCompanion();
            Compose();
            inSizing_ = false;
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_NCHITTEST: {
            const LRESULT answer = CaptionedWindow::WindowProc(message, wParam, lParam);
            return answer == HTCLIENT ? HTCAPTION : answer;
        }
        case WM_NCLBUTTONDOWN:
            return PressWithOutlineDragging(wParam, lParam);
        case WM_SYSCOMMAND:
            if (CommandOf(wParam) == SC_CLOSE) {
                EnableDialogParent();
            }
            break;
        case WM_DESTROY:
            closing_ = true;
            break;
        case MSG_ALPHA_FOLLOW:
            FollowFirstCompanion();
            return 1;
        case MSG_ALPHA_FIT:
            FitToDialog();
            return 1;
        default:
            break;
    }
    return CaptionedWindow::WindowProc(message, wParam, lParam);
}

// The system keeps the picture, so it is composed again only when the caption has changed.
void COrvaneAlphaDialog::PaintNonClient(Repaint repaint) {
    if (repaint == Repaint::State) {
        Compose();
    } else if (hasCaption_ && TakeClientSizeChange()) {
        SetWindowRgn(Handle(), nullptr, TRUE);
    }
}

void COrvaneAlphaDialog::OnButtonClicked(CaptionButton button) {
    if (button == CaptionButton::Close && secondCompanion_.Handle() != nullptr) {
        SendMessageW(secondCompanion_.Handle(), WM_COMMAND, IDCANCEL, 0);
    } else {
        CaptionedWindow::OnButtonClicked(button);
    }
}

// Dragged with their contents, the windows would visibly trail each other.
LRESULT COrvaneAlphaDialog::PressWithOutlineDragging(WPARAM wParam, LPARAM lParam) {
    BOOL usersChoice = FALSE;
    SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &usersChoice, 0);
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0);
    const LRESULT result = CaptionedWindow::WindowProc(WM_NCLBUTTONDOWN, wParam, lParam);
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, static_cast<UINT>(usersChoice), nullptr, 0);
    return result;
}

// A modal dialog disabled it, and can no longer find it now that its own parent is the first companion.
void COrvaneAlphaDialog::EnableDialogParent() const {
    if (IsWindow(dialogParent_)) {
        EnableWindow(dialogParent_, TRUE);
    }
}

void COrvaneAlphaDialog::PlaceFirstCompanion() const {
    if (firstCompanion_.Handle() != nullptr && !IsIconic(Handle())) {
        ui::MoveTo(firstCompanion_.Handle(), Shrink(ui::WindowRect(Handle()), Element().FrameMargins));
        UncoverButtons();
    }
}

// Under a caption lower than the buttons, the first companion would lie over them and take their clicks. It
// leaves them out of its shape, so that the frame's picture shows them there and answers their clicks.
void COrvaneAlphaDialog::UncoverButtons() const {
    const HWND companion = firstCompanion_.Handle();
    const RECT inner = ui::WindowRect(companion);
    const RECT outer = ui::WindowRect(Handle());
    const RECT whole = ui::AtOrigin(inner);
    ui::Region shape(CreateRectRgnIndirect(&whole));
    bool covers = false;
    for (const auto& [button, box] : Buttons()) {
        const RECT drawn = ui::Offset(RectOf(box), outer.left - inner.left, outer.top - inner.top);
        if (RECT overlap{}; IntersectRect(&overlap, &drawn, &whole)) {
            const ui::Region hole(CreateRectRgnIndirect(&overlap));
            CombineRgn(shape.get(), shape.get(), hole.get(), RGN_DIFF);
            covers = true;
        }
    }
    // Each new shape redraws the window, so one that has not changed is not given again.
    const ui::Region current(CreateRectRgn(0, 0, 0, 0));
    const bool shaped = GetWindowRgn(companion, current.get()) != ERROR;
    if (!covers) {
        if (shaped) {
            SetWindowRgn(companion, nullptr, TRUE);
        }
    } else if (!shaped || !EqualRgn(current.get(), shape.get())) {
        SetWindowRgn(companion, shape.release(), TRUE);  // The system owns the region from here.
    }
}

void COrvaneAlphaDialog::FollowFirstCompanion() const {
    if (firstCompanion_.Handle() != nullptr) {
        ui::MoveTo(Handle(), Grow(ui::WindowRect(firstCompanion_.Handle()), Element().FrameMargins));
        ui::CentreWindow(Handle());
    }
}

void COrvaneAlphaDialog::FitToDialog() const {
    if (secondCompanion_.Handle() != nullptr) {
        const RECT outer =
            Grow(Shrink(ui::WindowRect(secondCompanion_.Handle()), kDialogOverhang), Element().FrameMargins);
        SetWindowPos(Handle(), nullptr, 0, 0, ui::Width(outer), ui::Height(outer),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace vantrel::skin

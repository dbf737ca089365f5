#include "console/wardlow_dlg.h"

#include "common/path.h"
#include "console/pages/resource_ids.h"
#include "console/skin_bindings.h"
#include "platform/file.h"
#include "ui/geometry.h"
#include "ui/shell.h"
#include "ui/window_info.h"

namespace vantrel::console {
namespace {

constexpr RECT kWindowRect = ui::RectAt(0, 0, 1024, 743);
constexpr RECT kPageRect = ui::RectAt(220, 115, 768, 538);
constexpr int kTitleHeight = 24;

constexpr UINT_PTR kStatusTimer = 1;
constexpr std::chrono::seconds kStatusPeriod{10};

// Posted by the link's thread.
constexpr UINT kConnectedMessage = WM_APP + 1;

}  // namespace

CWardlowDlg::CWardlowDlg(ConsoleState& state)
    : MainDialog(Units::Pixels),
      state_(state),
      export_(state),
      publish_(state, export_),
      settings_(state),
      online_(state),
      statistics_(state),
      pages_{{{IDC_NAV_PUBLISH, IDC_CURRENT_PUBLISH, &publish_},
              {IDC_NAV_SETTINGS, IDC_CURRENT_SETTINGS, &settings_},
              {IDC_NAV_EXPORT, IDC_CURRENT_EXPORT, &export_},
              {IDC_NAV_ONLINE, IDC_CURRENT_ONLINE, &online_},
              {IDC_NAV_STATISTICS, IDC_CURRENT_STATISTICS, &statistics_}}} {}

void CWardlowDlg::OnInitDialog() {
    BindMainWindow(Handle());
    MainDialog::OnInitDialog();
    ui::MoveTo(Handle(), kWindowRect);
    InitHeading();

    OnCommand(IDC_START_SERVER, [this] { ui::RunScript(Handle(), kRunServerScript, ui::kStartScriptDone); });
    OnCommand(IDC_STOP_SERVER, [this] { ui::RunScript(Handle(), kStopServerScript, ui::kStopScriptDone); });
    OnCommand(IDC_HELP_FILE, [] { ui::ShellOpen(L"ZelkServer.chm"); });

    CreatePages();
    ShowPage(statistics_);
    StartLink();
}

void CWardlowDlg::InitHeading() {
    LOGFONTW font{};
    GetObjectW(ui::FontOf(Handle()), sizeof font, &font);
    font.lfHeight = -kTitleHeight;
    titleFont_.reset(CreateFontIndirectW(&font));
    SendMessageW(Item(IDC_TITLE), WM_SETFONT, reinterpret_cast<WPARAM>(titleFont_.get()), FALSE);

    if (!state_.skinned) {
        SetWindowTextW(Item(IDC_CONNECTED), L"●");
        SetWindowTextW(Item(IDC_NOT_CONNECTED), L"○");
    }
}

void CWardlowDlg::CreatePages() {
    for (const Page& page : pages_) {
        page.window->CreateChild(Handle());
        ui::MoveTo(page.window->Handle(), kPageRect);
        OnCommand(page.button, [this, page] { ShowPage(*page.window); });
    }
}

void CWardlowDlg::ShowPage(const ui::Dialog& wanted) {
    if (&wanted == &export_) {
        export_.FillFolderList();
    }
    for (const Page& page : pages_) {
        const bool current = page.window == &wanted;
        const bool hadFocus = GetFocus() == Item(page.button);
        Show({page.button}, !current);
        Show({page.currentButton}, current);
        ShowWindow(page.window->Handle(), current ? SW_SHOW : SW_HIDE);
        if (current && hadFocus) {
            SetFocus(Item(page.currentButton));
        }
    }
}

void CWardlowDlg::StartLink() {
    netlib::ILintrove* lintrove = &state_.lintrove;
    state_.link.Start({
        .requestStatus =
            [lintrove](netlib::ServerStatus& status) { return lintrove->GetServerStatus(&status); },
        .connect = [lintrove] { return _Net_ConnectRemoteSever(lintrove); },
        .onConnected = [window = Handle()] { PostMessageW(window, kConnectedMessage, 0, 0); },
    });
    StartTimer(kStatusTimer, kStatusPeriod, [this] { PollServerStatus(); });
    PollServerStatus();
}

void CWardlowDlg::PollServerStatus() {
    state_.link.PollServerStatus();
    if (state_.link.Connected() != shownConnected_) {
        UpdateConnectionButtons();
    }
}

void CWardlowDlg::UpdateConnectionButtons() {
    shownConnected_ = state_.link.Connected();
    Show({IDC_START_SERVER, IDC_NOT_CONNECTED}, !shownConnected_);
    Show({IDC_STOP_SERVER, IDC_CONNECTED}, shownConnected_);
    ReadServerStartTime();
}

// The server adds one line to its run log at each start, and nothing else.
void CWardlowDlg::ReadServerStartTime() {
    const auto log = platform::GetFileInfo(JoinPath(state_.store.Folder(), "Ostrand.log"));
    state_.serverStartTime = log ? log->modified : 0;
}

// Neither key may close the console.
bool CWardlowDlg::PreTranslateMessage(MSG& message) {
    if (message.message == WM_KEYDOWN && (message.wParam == VK_ESCAPE || message.wParam == VK_RETURN)) {
        return true;
    }
    return MainDialog::PreTranslateMessage(message);
}

LRESULT CWardlowDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const auto result = PaintPageColour(Handle(), message, wParam)) {
        return *result;
    }
    if (message == kConnectedMessage) {
        PollServerStatus();
        return 0;
    }
    if (message == WM_DESTROY) {
        // The window is hidden by now, so nobody watches while a connection attempt runs out.
        state_.store.Save();
        KillTimer(Handle(), kStatusTimer);
        state_.link.Stop();
    }
    return MainDialog::WindowProc(message, wParam, lParam);
}

}  // namespace vantrel::console

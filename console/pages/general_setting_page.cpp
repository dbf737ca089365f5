#include "console/pages/general_setting_page.h"

#include <winsock2.h>

#include "common/admin_protocol.h"
#include "common/server_file_limits.h"
#include "console/model/server_files.h"
#include "console/model/validation.h"
#include "console/pages/ad_fields.h"
#include "platform/win32/wide.h"
#include "ui/controls.h"
#include "ui/message_box.h"

namespace vantrel::console {
namespace {

constexpr Ipv4Address kPlaceholderAddress{192, 168, 0, 1};

}  // namespace

CGeneralSettingPage::CGeneralSettingPage(ConsoleState& state) : SettingsTab(IDD_GENERAL, state) {}

void CGeneralSettingPage::OnInitDialog() {
    OnRadioPair(IDC_BY_DOMAIN, IDC_BY_ADDRESS, [this] { ApplyEnablingRule(); });
    OnRadioPair(IDC_AD_EVERYWHERE, IDC_AD_AS_DEFAULT, [] {});
    OnCommand(IDC_HTTP_ALLOWED, [this] { ApplyEnablingRule(); });
    OnCommand(IDC_PORT_80, [this] { ShowPort(); });

    settings_ = Store().general;
    settings_.bUseGlobalAdPath = settings_.bUseGlobalAdPath != 0 ? 1 : 0;
    if (settings_.IP.IsAny()) {
        settings_.IP = kPlaceholderAddress;
    }
    ads_ = AdTexts::Split(settings_.defaultADAddr);
    WriteControls();
    ApplyEnablingRule();
}

// When the space key checks a radio button, the skin clears the others only if their ids rise.
void CGeneralSettingPage::OnRadioPair(int first, int second, const Handler& then) {
    for (const auto& [clicked, other] : {std::pair(first, second), std::pair(second, first)}) {
        OnCommand(clicked, [this, other = other, then] {
            ui::SetChecked(Item(other), false);
            then();
        });
    }
}

void CGeneralSettingPage::Exchange(ui::DataExchange& exchange) {
    exchange.Radio({IDC_BY_DOMAIN, IDC_BY_ADDRESS}, settings_.AddrStyle);
    exchange.Text(IDC_DOMAIN, settings_.DomainSite, 255);
    exchange.Address(IDC_ADDRESS, settings_.IP);
    exchange.Number(IDC_HTTP_PORT, settings_.htpPort, 0, 65531);
    exchange.Check(IDC_PORT_80, settings_.isOpenPort80);
    exchange.Number(IDC_UP_LIMIT, settings_.upLimit, 0, 1023);
    exchange.Number(IDC_NP_LIMIT, settings_.npLimit, 0, 255);
    exchange.Number(IDC_SRC_LIMIT, settings_.srcLimit, 0, 255);
    exchange.Text(IDC_PASSWORD, settings_.protectPwd, kMaxProtectPasswordSize);
    exchange.Check(IDC_HTTP_ALLOWED, settings_.bStartHttpService);
    exchange.Number(IDC_HTTP_LIMIT, settings_.htpLimit, 0, 255);
    ExchangeAds(exchange, ads_);
    exchange.Radio({IDC_AD_AS_DEFAULT, IDC_AD_EVERYWHERE}, settings_.bUseGlobalAdPath);
}

void CGeneralSettingPage::ApplyEnablingRule() {
    if (ReadControls()) {
        Enable({IDC_DOMAIN}, settings_.AddrStyle == Identity::Domain);
        Enable({IDC_ADDRESS}, settings_.AddrStyle == Identity::Address);
        Enable({IDC_HTTP_LIMIT}, settings_.bStartHttpService != 0);
    }
}

void CGeneralSettingPage::ShowPort() const {
    ui::SetText(Item(IDC_HTTP_PORT),
                ui::IsChecked(Item(IDC_PORT_80)) ? "80" : std::to_string(settings_.htpPort));
}

// False when the server is to be known by a domain and none is left.
bool CGeneralSettingPage::CleanDomain() {
    const auto [domain, complaint] = ValidateDomainText(settings_.DomainSite);
    if (!complaint.empty()) {
        ui::ShowMessage(Handle(), platform::ToWide(complaint));
    }
    settings_.DomainSite = domain;
    ui::SetText(Item(IDC_DOMAIN), domain);
    if (domain.empty() && settings_.AddrStyle == Identity::Domain) {
        ui::ShowMessage(Handle(), L"选中以域名方式标识, 域名不能为空");
        return false;
    }
    return true;
}

SettingsTab::SaveResult CGeneralSettingPage::SaveSettings() {
    if (!ReadControls() || !CleanDomain()) {
        return SaveResult::Refused;
    }
    if (!IsUsablePassword(settings_.protectPwd)) {
        ui::ShowMessage(Handle(), L"防盗链密码不能包含\"cmd:\"");
        SetFocus(Item(IDC_PASSWORD));
        return SaveResult::Refused;
    }
    ads_.DropRepeats();
    settings_.defaultADAddr = ads_.Join();
    // The server reads only so much of it, and players would get a cut address after its restart.
    if (settings_.defaultADAddr.size() > kMaxGlobalAdPathSize) {
        ui::ShowMessage(Handle(), L"广告地址合计不能超过" + std::to_wstring(kMaxGlobalAdPathSize) +
                                      L"字节(服务器只读取这么多),请缩短后再保存");
        SetFocus(Item(IDC_AD_START));
        return SaveResult::Refused;
    }
    Store().general = settings_;
    return WriteMainIni(Store()) ? SaveResult::Saved : SaveResult::NotWritten;
}

netlib::NetErrorCode CGeneralSettingPage::InformServer() {
    const GeneralSettingsRecord& general = Store().general;
    const std::uint32_t mode = general.bUseGlobalAdPath != 0 ? kAdModeGlobalOn : kAdModeGlobalOff;
    return Lintrove().SetAdPath(htonl(mode), "", general.defaultADAddr.c_str());
}

}  // namespace vantrel::console

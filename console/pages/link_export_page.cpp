#include "console/pages/link_export_page.h"

#include <array>

#include "console/model/request_values.h"
#include "console/pages/query_progress_dlg.h"
#include "console/pages/resource_ids.h"
#include "ui/message_box.h"

namespace vantrel::console {
namespace {

constexpr int kPathColumn = 1;
constexpr std::uint32_t kSecondsPerDay = 86400;

}  // namespace

CLinkExportPage::CLinkExportPage(ConsoleState& state) : CColorBackDlg(IDD_EXPORT, state) {}

void CLinkExportPage::OnInitDialog() {
    folders_ = ui::ListView(Item(IDC_FOLDER_LIST), {{L"目录名称", 250}, {L"路径", 400}});
    for (const int picker : {IDC_FROM_TIME, IDC_TO_TIME}) {
        // The time of day counts in the range, so it is shown.
        DateTime_SetFormat(Item(picker), L"yyyy-MM-dd HH:mm:ss");
    }

    OnCommand({IDC_BY_FOLDER, IDC_BY_TIME, IDC_BY_KEYWORD, IDC_EVERYTHING},
              [this] { UpdateConditionControls(); });
    OnCommand(IDC_MAIN_ONLY, [this] { FillFolderList(); });
    OnCommand(IDC_EXPORT_LINKS, [this] { ExportLinks(); });
    OnCommand(IDC_EXPORT_TODAY, [this] { ExportLastDay(); });
    OnCommand(IDC_PROGRESS_QUERY, [this] {
        if (RequireLink()) {
            CQueryProgressDlg(State()).RunModal(Handle());
        }
    });
    // The server has no such check to ask for.
    OnCommand(IDC_FIND_INVALID, [this] { static_cast<void>(RequireLink()); });

    choices_ = Store().exportChoices;
    WriteControls();
    UpdateConditionControls();
    FillFolderList();
}

void CLinkExportPage::Exchange(ui::DataExchange& exchange) {
    exchange.Radio({IDC_SCHEME_HTTP, IDC_SCHEME_REZO, IDC_SCHEME_ZELK}, choices_.scheme);
    exchange.Radio({IDC_BY_FOLDER, IDC_BY_TIME, IDC_BY_KEYWORD, IDC_EVERYTHING}, choices_.condition);
    exchange.Radio({IDC_NAME_FILE, IDC_NAME_FOLDER, IDC_NAME_FULL}, choices_.nameForm);
    exchange.Text(IDC_KEYWORD, choices_.keyword);
    exchange.Check(IDC_SORTED, choices_.sorted);
    exchange.Time(IDC_FROM_TIME, choices_.fromTime);
    exchange.Time(IDC_TO_TIME, choices_.toTime);
}

void CLinkExportPage::UpdateConditionControls() {
    if (ReadControls()) {
        EnableWindow(folders_.Handle(), choices_.condition == ExportCondition::ByFolder);
        Enable({IDC_FROM_TIME, IDC_TO_TIME}, choices_.condition == ExportCondition::ByTime);
        Enable({IDC_KEYWORD}, choices_.condition == ExportCondition::ByKeyword);
    }
}

void CLinkExportPage::FillFolderList() {
    const bool mainOnly = ui::IsChecked(Item(IDC_MAIN_ONLY));
    const ui::BatchUpdate batch(folders_.Handle());
    folders_.Clear();
    for (const PublishedDirRecord& entry : Store().dirs.All()) {
        if (!HoldsInnerDot(entry.name) && (entry.IsMainFolder() || !mainOnly)) {
            folders_.AppendRow(std::array{entry.name, entry.path});
        }
    }
}

void CLinkExportPage::ExportLinks() {
    if (!RequireLink() || !ReadControls()) {
        return;
    }
    const std::vector<int> rows = folders_.SelectedRows();
    if (choices_.condition == ExportCondition::ByKeyword && choices_.keyword.empty()) {
        ui::ShowMessage(Handle(), L"请填写好关键字, 再执行按照关键字类型导出.", ui::kFriendlyCaption);
    } else if (choices_.condition == ExportCondition::ByFolder && rows.empty()) {
        ui::ShowMessage(Handle(), L"请在列表中选择好导出目录, 再执行按照目录类型导出.", ui::kFriendlyCaption);
    } else if (CheckIdentity()) {
        if (!rows.empty()) {
            choices_.folder = folders_.Cell(rows.front(), kPathColumn);
        }
        ExportLinksToFile();
    }
}

void CLinkExportPage::ExportLastDay() {
    if (!ReadControls()) {
        return;
    }
    choices_.condition = ExportCondition::ByTime;
    choices_.toTime = static_cast<std::uint32_t>(platform::WallTime());
    choices_.fromTime = choices_.toTime - kSecondsPerDay;
    WriteControls();
    UpdateConditionControls();
    ExportLinks();
}

void CLinkExportPage::ExportFolder(const std::string& path) {
    choices_.condition = ExportCondition::ByFolder;
    if (RequireLink() && CheckIdentity()) {
        choices_.folder = path;
        ExportLinksToFile();
    }
}

bool CLinkExportPage::CheckIdentity() const {
    const GeneralSettingsRecord& general = Store().general;
    if (general.AddrStyle == Identity::Domain && general.DomainSite.empty()) {
        ui::ShowMessage(
            Handle(),
            L"当前服务标识方式：按域名标识, 但域名未设置。\r\n\r\n请先到【1.全局配置】填写域名后再发布。",
            ui::kFriendlyCaption);
        return false;
    }
    if (general.AddrStyle == Identity::Address && choices_.scheme == ExportScheme::Zelk) {
        return ui::AskYesNo(Handle(),
                            L"当前导出链接所启用的服务标识为IP模式, 为避免IP改变而损害广告权益，"
                            L"建议改用域名标识模式。\r\n\r\n"
                            L"您可先到【1.全局配置】修改服务标识后再发布。\r\n \r\n是否继续发布生成地址?",
                            ui::kFriendlyCaption, 0);
    }
    return true;
}

void CLinkExportPage::ExportLinksToFile() {
    Store().exportChoices = choices_;
    Store().Save();
    const ExportRequest request = MakeExportRequest(Store().dirs, choices_);
    CheckResult(
        Lintrove().ExportLinks(request.text.c_str(), choices_.sorted != 0, choices_.fromTime, choices_.toTime,
                               request.condition, request.linkForm, request.nameForm),
        L"\r\n\r\n ★具体原因可以查看输入文件:  shareFile.log  ");
}

}  // namespace vantrel::console

/*
 * Runs the page on which folders are picked from the disk, listed, published, given settings and
 * withdrawn. The store's list is the shared state: the tree on the page shows it, and handlers
 * change it and then call OnListChanged to redraw and save. For publishing, withdrawing and
 * settings the server is asked first, and the list follows only what it accepted. settings_ and
 * ads_ are just a working copy behind the edit fields, which reaches an entry through
 * SaveDirSettings alone.
 */
#include "console/pages/dir_publish_page.h"

#include "common/admin_protocol.h"
#include "common/server_file_limits.h"
#include "common/text.h"
#include "console/model/request_values.h"
#include "console/model/server_files.h"
#include "console/pages/ad_fields.h"
#include "console/pages/query_progress_dlg.h"
#include "platform/desktop.h"
#include "platform/win32/wide.h"
#include "ui/geometry.h"
#include "ui/message_box.h"

namespace vantrel::console {
namespace {

constexpr UINT_PTR kControlStateTimer = 1;
constexpr std::chrono::milliseconds kControlStatePeriod{500};
constexpr RECT kFolderTreeRect = ui::RectAt(0, 28, 210, 328);
// Paths beyond this number in one drop are ignored.
constexpr UINT kMaxDroppedPaths = 100;

constexpr const wchar_t* kSelectFolderHint = L"请在右边目录列表，选中一个目录，再操作";

// The server's way to say "set" and "clear".
std::uint8_t FlagOperation(std::uint32_t flag) {
    // A cleared flag has to go out as 2; it is not sent as 0.
    return flag != 0 ? 1 : 2;
}

std::string PublishTimeNow() {
    const platform::LocalTime now = platform::LocalNow();
    // The zero padding keeps the text at 16 characters, so comparing two texts also compares their
    // times.
    return Format("%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day, now.hour, now.minute);
}

std::string DescribeEntry(const PublishedDirRecord& entry) {
    // Only the literal is converted; the path and the time are joined as they are stored.
    return entry.published != 0 ? entry.path + Gbk(" -发布日期[") + entry.publishTime + ']' : entry.path;
}

}  // namespace

CDirPublishPage::CDirPublishPage(ConsoleState& state, CLinkExportPage& exportPage)
    : CColorBackDlg(IDD_PUBLISH, state), exportPage_(exportPage), published_(state.store.dirs) {}

void CDirPublishPage::OnInitDialog() {
    // The published tree comes from the dialog template, while the folder tree is created here in
    // code. Both must exist before the handlers and the first refresh use them.
    published_.Attach(Item(IDC_PUBLISHED_TREE));
    folders_.CreateIn(Handle(), kFolderTreeRect, IDC_FOLDER_TREE);
    // First in the tab order, as it is first on the page.
    SetWindowPos(folders_.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!State().skinned) {
        SetWindowTextW(Item(IDC_ADD_FOLDER), L"→");
        SetWindowTextW(Item(IDC_REMOVE_FOLDER), L"←");
    }

    RegisterHandlers();
    published_.RefreshPublishedTree();
    WriteControls();
    UpdateControlState();
    // Whether the global ad is in force can change without any event on this page, so the state is
    // also polled.
    StartTimer(kControlStateTimer, kControlStatePeriod, [this] { UpdateControlState(); });
}

void CDirPublishPage::RegisterHandlers() {
    OnCommand(IDC_ADD_FOLDER, [this] { AddSelectedFolder(); });
    OnCommand(IDC_REMOVE_FOLDER, [this] { DeleteSelected(); });
    OnCommand(IDC_PUBLISH, [this] { SetSelectedPublished(true); });
    OnCommand(IDC_UNPUBLISH, [this] { SetSelectedPublished(false); });
    OnCommand(IDC_RESCAN_SELECTED, [this] { RescanSelected(); });
    OnCommand(IDC_RESCAN_ALL, [this] { RescanAll(); });
    OnCommand(IDC_EXPORT_SELECTED, [this] { ExportSelected(); });
    OnCommand(IDC_EXPORT_TODAY, [this] { exportPage_.ExportLastDay(); });
    // Fills the fields with the general defaults and stores nothing; the entry changes only when
    // the folder is saved.
    OnCommand(IDC_LOAD_GLOBAL, [this] { ShowSettings(Store().general.DefaultDirSettings()); });
    OnCommand(IDC_SAVE_FOLDER, [this] { SaveDirSettings(); });
    OnCommand(IDM_OPEN_TREE_LOCATION, [this] { OpenTreeLocation(); });
    OnCommand(IDM_OPEN_SHELL_LOCATION, [this] { OpenShellLocation(); });
    OnCommand(IDC_PROGRESS_QUERY, [this] {
        if (RequireLink()) {
            CQueryProgressDlg(State()).RunModal(Handle());
        }
    });

    OnNotify(IDC_PUBLISHED_TREE, TVN_SELCHANGEDW, [this] { OnSelectionChanged(); });
    OnNotify(IDC_PUBLISHED_TREE, NM_RCLICK, [this] {
        // A right click does not move a tree view's selection by itself, and the menu's commands
        // act on the selected item.
        published_.View().SelectAtCursor();
        ui::ShowContextMenu(Handle(), L"treeMenu");
    });
    OnNotify(IDC_FOLDER_TREE, NM_RCLICK, [this] {
        folders_.Tree().SelectAtCursor();
        ui::ShowContextMenu(Handle(), L"listMenu");
    });
}

void CDirPublishPage::Exchange(ui::DataExchange& exchange) {
    ExchangeFields(exchange, [](int /*id*/) { return true; });
}

// Moves the fields in either direction, as the exchange object decides, and skips those whose id
// is not wanted. The five ads go by the id of the first.
void CDirPublishPage::ExchangeFields(ui::DataExchange& exchange, const std::function<bool(int)>& wanted) {
    // The five are enabled together.
    if (wanted(IDC_AD_START)) {
        ExchangeAds(exchange, ads_);
    }
    const auto number = [&](int id, std::uint32_t& value, std::uint32_t max) {
        if (wanted(id)) {
            exchange.Number(id, value, 0, max);
        }
    };
    // In KB/s. The maximum of 1024 is one step more than the server's byte can hold, and
    // BandwidthByte brings it down to 255.
    number(IDC_UP_LIMIT, settings_.upLimit, 1024);
    // The limit of 255 lets ApplyDirSettings narrow this value and the next to a byte without
    // loss; 256 would arrive as 0.
    number(IDC_NP_LIMIT, settings_.npLimit, 255);
    number(IDC_SRC_LIMIT, settings_.srcLimit, 255);
    for (const auto& [id, flag] : {std::pair{IDC_ANTI_LEECH, &settings_.antiLeech},
                                   std::pair{IDC_ANTI_DOWNLOAD, &settings_.antiDownload}}) {
        if (wanted(id)) {
            exchange.Check(id, *flag);
        }
    }
}

// A disabled field shows what is stored, which its check may refuse, and the provider cannot change it.
bool CDirPublishPage::ReadEnabledControls() {
    ui::DataExchange exchange(Handle(), ui::DataExchange::Direction::FromControls);
    ExchangeFields(exchange, [this](int id) { return IsWindowEnabled(Item(id)) != FALSE; });
    return exchange.Ok();
}

LRESULT CDirPublishPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DROPFILES) {
        DropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return CColorBackDlg::WindowProc(message, wParam, lParam);
}

void CDirPublishPage::OnSelectionChanged() {
    // The root item has no entry, so the fields keep the values they showed last, and the update
    // below disables them.
    if (const PublishedDirRecord* entry = published_.SelectedEntry()) {
        ShowSettings(entry->settings);
    }
    UpdateControlState();
}

// Works everything out anew from the selection and the store, so it can be called at any time and
// in any state.
void CDirPublishPage::UpdateControlState() {
    const PublishedDirRecord* entry = published_.SelectedEntry();
    // Settings belong to published entries only, which SaveDirSettings checks again.
    const bool configurable = entry != nullptr && entry->published != 0;
    // The root counts as a selection here, since publishing it means publishing all main folders.
    Enable({IDC_PUBLISH, IDC_UNPUBLISH}, published_.HasSelection());
    Enable({IDC_AD_START, IDC_AD_BUFFER, IDC_AD_PAUSE, IDC_AD_STOP, IDC_AD_TEXT_LINK},
           configurable && !Store().general.GlobalAdInForce());
    Enable({IDC_UP_LIMIT, IDC_NP_LIMIT, IDC_SRC_LIMIT, IDC_ANTI_LEECH, IDC_ANTI_DOWNLOAD}, configurable);
    ui::SetText(Item(IDC_SELECTED_PATH), entry != nullptr ? DescribeEntry(*entry) : "");
}

const PublishedDirRecord* CDirPublishPage::RequireEntry() const {
    const PublishedDirRecord* entry = published_.SelectedEntry();
    if (entry == nullptr) {
        // With a selection but no entry it is the root that is selected, which needs a different
        // hint from no selection at all.
        Hint(published_.HasSelection() ? L"根目录不能操作,请在右边目录列表，选中一个真实目录，再操作"
                                       : kSelectFolderHint);
    }
    return entry;
}

// The root item stands for all main folders.
DirList::Entries CDirPublishPage::RequireTargets(const wchar_t* hint) const {
    // An empty result means there is nothing to do. The hint appears only when nothing is
    // selected; a root without main folders gives an empty result silently.
    if (!published_.HasSelection()) {
        Hint(hint);
        return {};
    }
    PublishedDirRecord* entry = published_.SelectedEntry();
    return entry != nullptr ? DirList::Entries{entry} : Store().dirs.MainFolders();
}

void CDirPublishPage::ExportSelected() {
    if (!published_.HasSelection()) {
        Hint(L"请在右边目录列表，选中一个目录或文件，再操作");
    } else if (const PublishedDirRecord* entry = published_.SelectedEntry()) {
        exportPage_.ExportFolder(entry->path);
    }
}

void CDirPublishPage::OpenTreeLocation() const {
    if (const PublishedDirRecord* entry = RequireEntry()) {
        platform::ShowInExplorer(entry->path);
    }
}

void CDirPublishPage::OpenShellLocation() const {
    if (const std::wstring path = folders_.GetSelectedPath(); path.empty()) {
        Hint(L"请先选中目录或文件,再执行打开");
    } else {
        platform::ShowInExplorer(platform::FromWide(path));
    }
}

void CDirPublishPage::AddDirTree(const std::string& path) {
    Store().dirs.AddDirTree(path, Store().general.DefaultDirSettings());
}

void CDirPublishPage::OnListChanged() {
    // The refresh goes first because UpdateControlState reads the selection from the tree.
    published_.RefreshPublishedTree();
    UpdateControlState();
    Store().Save();
}

bool CDirPublishPage::ScanFolder(const std::string& path, const wchar_t* noFolderHint) {
    // Callers pass an empty path when nothing suitable is selected, and get their own hint shown
    // for it. On any refusal the list stays untouched.
    if (path.empty() || !platform::IsFolder(path)) {
        Hint(noFolderHint);
        return false;
    }
    // ShareFolderListText leaves out main folders with a dot in the name, and RequestPath may take
    // such a name for a file when neither the disk nor the list knows it.
    if (HoldsInnerDot(path)) {
        Hint(L"不支持目录名带'.'符号,请修改目录名称后在添加");
        return false;
    }
    AddDirTree(path);
    OnListChanged();
    return true;
}

void CDirPublishPage::AddSelectedFolder() {
    if (RequireLink() && ScanFolder(platform::FromWide(folders_.GetSelectedPath()),
                                    L"请在左边目录列表，选中一个目录，再添加")) {
        WriteShareFolderList(Store());
        // Asked separately, because WriteShareFolderList also returns false when there is no web
        // folder, which calls for no message. A list that is too long leaves the old file in
        // place, while the new folder stays in the store.
        if (!ShareFolderListFits(Store())) {
            Hint(L"共享目录列表不能超过" + std::to_wstring(kMaxShareFolderListSize) +
                 L"字节(服务器只读取这么多),浏览器管理看不到新加的目录,请删除部分主目录");
        }
    }
}

void CDirPublishPage::RescanSelected() {
    const PublishedDirRecord* entry = published_.SelectedEntry();
    ScanFolder(entry != nullptr ? entry->path : "", kSelectFolderHint);
}

void CDirPublishPage::RescanAll() {
    // Folders that are gone from the disk or hold an inner dot are skipped without a hint and stay
    // listed. The tree is redrawn and the store saved once, after the last folder.
    for (const PublishedDirRecord* entry : Store().dirs.MainFolders()) {
        if (platform::IsFolder(entry->path) && !HoldsInnerDot(entry->path)) {
            AddDirTree(entry->path);
        }
    }
    OnListChanged();
}

void CDirPublishPage::DropFiles(HDROP drop) {
    // With UINT_MAX as the index the call returns the number of paths.
    const UINT count = std::min(DragQueryFileW(drop, UINT_MAX, nullptr, 0), kMaxDroppedPaths);
    for (UINT index = 0; index < count; ++index) {
        // Without a buffer the call returns the length without the terminator. The next call is
        // told size + 1, and its terminator falls on the one that the string already has.
        std::wstring path(DragQueryFileW(drop, index, nullptr, 0), L'\0');
        DragQueryFileW(drop, index, path.data(), static_cast<UINT>(path.size() + 1));
        AddDirTree(platform::FromWide(path));
    }
    // Frees the memory of the drop, so no path can be queried after it.
    DragFinish(drop);
    published_.RefreshPublishedTree();
}

void CDirPublishPage::DeleteSelected() {
    if (!RequireLink()) {
        return;
    }
    // Read before anything is removed, since removing entries changes the selection. It only
    // selects the wording of the failure message.
    const bool all = published_.SelectedEntry() == nullptr;
    const DirList::Entries targets = RequireTargets(L"请在右边目录列表，选中一个目录，再删除");
    if (targets.empty() ||
        !ui::AskYesNo(Handle(), L"取消和删除该节点下所有文件的发布,确定吗?", kHintCaption)) {
        return;
    }
    const PublishedDirRecord* refused = nullptr;
    for (PublishedDirRecord* entry : targets) {
        // The server goes first, so an entry that it still publishes is never dropped from the
        // list. With main folders A, B and C and a refusal at B, A is gone, B and C stay, and the
        // message names B.
        if (UnpublishDir(*entry) != netlib::NET_OK) {
            refused = entry;
            break;
        }
        // The loop goes on to use the remaining pointers, so removing one entry must leave the
        // others where they are.
        published_.Remove(*entry);
    }
    // Also after a failure: what went before it is gone from the server.
    OnListChanged();
    WriteShareFolderList(Store());
    exportPage_.FillFolderList();
    if (refused != nullptr) {
        ReportFailedRequest(all ? L"\n 操作目录:" + platform::ToWide(refused->path) : L"");
    }
}

void CDirPublishPage::SetSelectedPublished(bool published) {
    // The reading serves as a check here: what it puts into settings_ and ads_ is not sent, as
    // PublishDir takes the ad text stored with the entry.
    if (!RequireLink() || !ReadEnabledControls()) {
        return;
    }
    const DirList::Entries targets = RequireTargets(kSelectFolderHint);
    for (const PublishedDirRecord* entry : targets) {
        // Unlike in DeleteSelected, a refusal does not end the loop. It is shown, its entry keeps
        // its mark, and the next target is tried.
        if (CheckResult(published ? PublishDir(*entry) : UnpublishDir(*entry))) {
            Store().dirs.MarkDirTree(entry->path, published, published ? PublishTimeNow() : "");
        }
    }
    if (!targets.empty()) {
        OnListChanged();
    }
}

netlib::NetErrorCode CDirPublishPage::PublishDir(const PublishedDirRecord& entry) const {
    // Both temporary strings live until the call returns, which is as long as the pointers are
    // needed.
    return Lintrove().PublishPath(RequestPath(Store().dirs, entry.path).c_str(),
                                  entry.settings.adText.c_str());
}

netlib::NetErrorCode CDirPublishPage::UnpublishDir(const PublishedDirRecord& entry) const {
    return Lintrove().UnpublishPath(RequestPath(Store().dirs, entry.path).c_str());
}

void CDirPublishPage::ShowSettings(const DirSettings& settings) {
    // Copies the settings, so later edits do not touch the entry or the defaults they came from.
    // The single ad text is split over the five edits, and SaveDirSettings joins it again.
    settings_ = settings;
    ads_ = AdTexts::Split(settings.adText);
    WriteControls();
}

void CDirPublishPage::SaveDirSettings() {
    if (!ReadControls()) {
        return;
    }
    // Repeats have to go before the join, which builds the one text that is both sent and stored.
    ads_.DropRepeats();
    settings_.adText = ads_.Join();

    const PublishedDirRecord* entry = RequireEntry();
    if (entry == nullptr) {
        return;
    }
    if (entry->published == 0) {
        Hint(L"请确保选定目录/文件 已经发布完成后才操作");
    } else if (RequireIdleQueue() && ApplyDirSettings(entry->path, settings_)) {
        Store().dirs.ApplySettingsToTree(entry->path, settings_);
        published_.RefreshPublishedTree();
        // Shows the ads as they were saved, without the repeats.
        WriteControls();
        Hint(Store().Save() ? L"保存成功" : kSaveFailedText);
    }
}

// Files that are still queued have no task yet, and would miss the settings.
bool CDirPublishPage::RequireIdleQueue() const {
    std::uint32_t batchSize = 0;
    std::uint32_t queued = 0;
    // This also covers a missing connection, for which SaveDirSettings has no check of its own.
    if (Lintrove().GetPublishProgress(&batchSize, &queued) != netlib::NET_OK) {
        ReportFailedRequest();
        return false;
    }
    if (queued > 0) {
        Hint(L"当前正在发布资源过程中(完成比例:" + std::to_wstring(queued) + L'/' +
             std::to_wstring(batchSize) + L"), 请发布操作完成后才执行设置");
    }
    return queued == 0;
}

bool CDirPublishPage::ApplyDirSettings(const std::string& path, const DirSettings& settings) const {
    const std::string requestPath = RequestPath(Store().dirs, path);
    static_assert(kAdModeFolder == 0, "the same in either byte order");
    // While the global ad is in force the folder's own ad is not sent and counts as set, so the
    // limits can still be saved.
    const bool adSet =
        Store().general.GlobalAdInForce() ||
        CheckResult(Lintrove().SetAdPath(kAdModeFolder, requestPath.c_str(), settings.adText.c_str()));
    // Sent even when the ad was refused, so both failures are shown in one go. An upLimit of 400
    // goes out as 100, and an antiLeech of 0 as 2.
    const bool limitsSet = CheckResult(Lintrove().SetTaskLimits(
        0, requestPath.c_str(), BandwidthByte(settings.upLimit), static_cast<std::uint8_t>(settings.npLimit),
        static_cast<std::uint8_t>(settings.srcLimit), FlagOperation(settings.antiLeech),
        FlagOperation(settings.antiDownload)));
    return adSet && limitsSet;
}

}  // namespace vantrel::console

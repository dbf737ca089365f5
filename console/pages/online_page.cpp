#include "console/pages/online_page.h"

#include <array>

#include "common/text.h"
#include "console/model/online_rows.h"
#include "console/pages/resource_ids.h"

namespace vantrel::console {
namespace {

constexpr std::size_t kFirstTaskRoom = 100;
constexpr int kMaxTaskRetries = 5;
constexpr std::size_t kFirstPeerRoom = 4096 / sizeof(netlib::PeerEntry);

// Runs a list request with room for `room` entries, and again while that is too little and retries are
// left. The list may grow meanwhile, so a retry offers half as much again as the library asked for.
template <class Entry>
netlib::NetErrorCode FetchList(std::vector<Entry>& entries, std::size_t room, int retries,
                               const auto& request) {
    for (;;) {
        entries.assign(room, Entry{});
        auto size = static_cast<std::uint32_t>(room * sizeof(Entry));
        std::uint32_t count = 0;
        const netlib::NetErrorCode result = request(entries.data(), &size, &count);
        if (result != netlib::NET_ERR_BUFFER_SMALL || retries-- == 0) {
            entries.resize(std::min<std::size_t>(count, room));
            entries.shrink_to_fit();
            return result;
        }
        room = std::max<std::size_t>(room, size / sizeof(Entry) + 1) * 3 / 2;
    }
}

}  // namespace

COnlinePage::COnlinePage(ConsoleState& state) : CColorBackDlg(IDD_ONLINE, state) {}

void COnlinePage::OnInitDialog() {
    resources_ = ui::ListView(Item(IDC_RESOURCE_LIST),
                              {{L"资源名", 166},
                               {L"连接数/上限", 90},
                               {L"发送速度/上限", 100},
                               {L"源数/上限", 90},
                               {L"累计数据量", 100}},
                              LVS_EX_GRIDLINES);
    users_ = ui::ListView(
        Item(IDC_USER_LIST),
        {{L"IP", 146}, {L"发送速度", 80}, {L"发送数据量", 80}, {L"网络类型", 146}, {L"连接时间", 80}},
        LVS_EX_GRIDLINES);
    OnCommand(IDC_REFRESH_RESOURCES, [this] { RefreshActiveResources(); });
    OnCommand(IDC_QUERY_USERS, [this] { QueryResourceUsers(); });
}

void COnlinePage::RefreshActiveResources() {
    std::vector<netlib::DirTaskEntry> tasks;
    const auto result = FetchList(tasks, kFirstTaskRoom, kMaxTaskRetries, [this](auto... buffer) {
        return Lintrove().ListDirActiveTasks(0, nullptr, buffer...);
    });
    if (result != netlib::NET_OK) {
        if (result != netlib::NET_ERR_BUFFER_SMALL) {
            ReportFailedRequest();
        }
        return;
    }
    tasks_ = std::move(tasks);

    const ui::BatchUpdate batch(resources_.Handle());
    resources_.Clear();
    for (const netlib::DirTaskEntry& task : tasks_) {
        resources_.AppendRow(ResourceRow(task));
    }
    if (tasks_.empty()) {
        resources_.AppendRow(std::array{Gbk("无下载用户信息")});
    }
}

void COnlinePage::QueryResourceUsers() {
    const std::optional<int> row = resources_.SelectionMark();
    if (!row) {
        Hint(L"请在左边列表选中一个资源文件，再查询");
        return;
    }
    if (*row >= std::ssize(tasks_)) {
        Hint(L"所选项超出列表最大行数");
        return;
    }
    std::vector<netlib::PeerEntry> peers;
    const auto result = FetchList(peers, kFirstPeerRoom, 1, [&](auto... buffer) {
        return Lintrove().ListTaskPeers(tasks_[*row].hash, buffer...);
    });
    if (result != netlib::NET_OK) {
        return;
    }

    const ui::BatchUpdate batch(users_.Handle());
    users_.Clear();
    for (const netlib::PeerEntry& peer : peers) {
        users_.AppendRow(UserRow(peer));
    }
}

}  // namespace vantrel::console

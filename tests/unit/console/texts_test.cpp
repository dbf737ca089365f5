/*
 * Checks the text that the console reads or shows: typed domains, advertisement lists, status
 * lines, table rows and publishing progress. Most tests compare whole strings, so units, rounding
 * and separators are fixed along with the values. Chinese text is written as UTF-8 here while the
 * tested code works in GBK, so inputs pass through Gbk and results come back through GbkToUtf8
 * before they are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "console/model/ad_texts.h"
#include "console/model/online_rows.h"
#include "console/model/publish_progress.h"
#include "console/model/status_texts.h"
#include "console/model/validation.h"

namespace vantrel::console {
namespace {

using platform::GbkToUtf8;

TEST(Validation, CleansOrRefusesADomain) {
    const std::string format = "域名格式必须是: xxx.xxx.xxx";
    const struct {
        std::string typed, domain, complaint;
    } cases[] = {
        {"", "", ""},
        {"www.a1.example", "WWW.A1.EXAMPLE", ""},
        {"hTTp://www.a.example/", "WWW.A.EXAMPLE", ""},
        {"w.丄a.example", "W.A.EXAMPLE", ""},  // the character's second byte is an 'A'
        {"www.abcdefghijk.example", "WWW.ABCDEFGHIJK.EXAMPLE", ""},
        {"www.abcdefghijkl.example", "", "域名长度不能大于: 23字节"},
        {"localhost", "", format},
        {"a.example", "", format},
        {".a.example", "", format},
        {"www.a-b.example", "", "抱歉,暂时不支持带'-'字符的域名"},
    };
    for (const auto& [typed, domain, complaint] : cases) {
        const DomainCheck check = ValidateDomainText(Gbk(typed));
        EXPECT_EQ(check.domain, domain) << typed;
        EXPECT_EQ(GbkToUtf8(check.complaint), complaint) << typed;
    }
}

TEST(AdTexts, JoinLeavesOutWhatPlayersDoNotNeed) {
    const std::pair<AdTexts, std::string> cases[] = {
        {{.buffer = "b"}, ""},
        {{.start = "a", .buffer = "a"}, "a"},
        {{.start = "a", .textLink = "a"}, "a||||a|"},
        {{"ad1", "ad1", "ad2"}, "ad1||ad2|||"},
    };
    // Each row is copied, not bound by reference, because DropRepeats changes the ads and the
    // table is const.
    for (auto [ads, joined] : cases) {
        ads.DropRepeats();
        EXPECT_EQ(ads.Join(), joined);
    }
}

TEST(AdTexts, SplitStepsByCharacterAndDropsOneCharacterAds) {
    EXPECT_EQ(AdTexts::Split("ad1|ad2|ad3|ad4|ad5|"), (AdTexts{"ad1", "ad2", "ad3", "ad4", "ad5"}));
    // One-character texts are dropped from the three middle places only; the first and the last
    // keep theirs.
    EXPECT_EQ(AdTexts::Split("a|x|x|x|t|"), (AdTexts{.start = "a", .textLink = "t"}));
    EXPECT_EQ(AdTexts::Split("ad1|ad2"), (AdTexts{"ad1", "ad2"}));
    EXPECT_EQ(AdTexts::Split(Gbk("東ad")), AdTexts{Gbk("東ad")});  // its second byte is a '|'
}

TEST(StatusTexts, AUnitIsUsedOnlyAboveItsSize) {
    const std::pair<std::uint32_t, std::string> cases[] = {
        {1024, "1024 MB, 1024 B/S, 1024 MB"},
        {2048, "2.00 GB, 2.00 KB/S, 2048 MB"},
        {1048577, "1.00 TB, 1.00 MB/S, 1048577 MB"},
    };
    for (const auto& [value, expected] : cases) {
        StatusTextRecord texts;
        // The id must not be empty, or the call would change nothing but the state. The received
        // size stays in MB at any of these values, unlike the sent size.
        FormatServerStatus(
            {.clientId = {1}, .uploadedMegabytes = value, .downloadedMegabytes = value, .uploadRate = value},
            true, texts);
        EXPECT_EQ(texts.sentSize + ", " + texts.sendSpeed + ", " + texts.receivedSize, expected);
    }
    EXPECT_EQ(GbkToUtf8(FormatRunningTime(60)), "已持续运行: 60.0 秒");
    EXPECT_EQ(GbkToUtf8(FormatRunningTime(90)), "已持续运行: 1.5 分钟");
    // A full day is still shown in hours; 216000 seconds is past it and gives 216000 / 86400 = 2.5
    // days.
    EXPECT_EQ(GbkToUtf8(FormatRunningTime(86400)), "已持续运行: 24.0 小时");
    EXPECT_EQ(GbkToUtf8(FormatRunningTime(216000)), "已持续运行: 2.5 天");
}

TEST(StatusTexts, AStatusWithoutAnIdChangesOnlyTheState) {
    StatusTextRecord texts;
    // A limit of 25 is shown as 100 KB/S, four KB to the unit. The second call must leave this and
    // the id in place.
    FormatServerStatus({.clientId = {23, 24, 255, 128}, .upLimit = 25}, true, texts);
    FormatServerStatus({}, false, texts);
    EXPECT_EQ(texts.serverId, "ZELK-XA@9AAAAAAAAAAAAAAAA");
    EXPECT_EQ(texts.defaultSpeed, "100 KB/S");
    EXPECT_EQ(GbkToUtf8(texts.serverState), "停止");
}

TEST(StatusTexts, DiskSpaceIsSummedOverTheDrives) {
    // Total comes before free: 3072 + 1 GB in total and 1024 + 0.25 GB free leave 2048.75 GB used.
    const platform::DriveSpace drives[] = {{3ULL << 40, 1ULL << 40}, {1 << 30, 1 << 28}};
    StatusTextRecord texts;
    FormatDiskSpace(drives, texts);
    EXPECT_EQ(texts.diskTotal + ", " + texts.diskUsed + ", " + texts.diskFree,
              "3073.00 GB, 2048.75 GB, 1024.25 GB");
}

TEST(OnlineRows, ShowATaskByItsNameAlone) {
    netlib::DirTaskEntry task{.counters = {.uploaded = 5 << 20, .uploadRate = 1536},
                              .upLimit = 25,
                              .npLimit = 20,
                              .srcLimit = 35,
                              .peerAllowance = 4,
                              .peerCount = 3,
                              .name = "Movie|ad"};
    EXPECT_EQ(ResourceRow(task), (OnlineRow{"Movie", "3/20", "1.50/100 KB", "4/35", "5 MB"}));

    // The name now fills its array with no terminator, so the row has to stop at the array's size;
    // a 'y' would show that it read on.
    std::ranges::fill(task.name, 'x');
    task.unused599 = 'y';
    EXPECT_EQ(ResourceRow(task)[0], std::string(sizeof task.name, 'x'));
}

TEST(OnlineRows, ShowAPeersAddressFromNetworkOrder) {
    netlib::PeerEntry peer{.uploaded = 1048575, .uploadRate = 3000, .natType = 4, .minutesConnected = 9};
    // The bytes are copied in as they arrive from the network, whatever the host's order: 0x1450
    // is port 5200.
    std::memcpy(&peer.address, "\x0A\x02\x03\x04", 4);
    std::memcpy(&peer.port, "\x14\x50", 2);
    EXPECT_EQ(UserRow(peer), (OnlineRow{"10.2.3.4:5200", "2 KB/S", "1024.00 KB", "Symmetric NAT", "9Min"}));

    peer.uploaded = 1048576;
    peer.natType = 255;
    EXPECT_EQ(UserRow(peer)[2], "1.00 MB");
    EXPECT_EQ(GbkToUtf8(UserRow(peer)[3]), "未知");
}

TEST(PublishProgress, EstimatesFromTheLastStepOnceSomethingIsDone) {
    const std::pair<std::uint32_t, std::string> polls[] = {
        {100, "100, 0 %, 0小时 16分 40秒"},         {90, "90, 10 %, 0小时 15分  0秒"},
        {80, "80, 20 %, 0小时  0分 40秒"},          {80, "80, 20 %, 0小时 13分 20秒"},
        {0, "0,发布完毕!, 100 %, 0小时  0分  0秒"},
    };
    // One estimate serves the whole run, as each result depends on earlier polls. With 80 left
    // after a step of 10, 8 more steps at 5 seconds give 40 seconds; when the next poll shows no
    // step, it falls back to 10 seconds for each queued item, 800 in all.
    ProgressEstimate estimate;
    for (const auto& [queued, expected] : polls) {
        const ProgressTexts texts = estimate.Update(100, queued);
        EXPECT_EQ(GbkToUtf8(texts.queued + ", " + texts.completion + ", " + texts.remaining), expected);
    }
}

}  // namespace
}  // namespace vantrel::console

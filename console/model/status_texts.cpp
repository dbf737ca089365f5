/*
 * Writes the server's counters, the disk sums and the running time as display text. Strings with
 * Chinese in them go through Gbk as a whole after formatting, so their parts must not be converted
 * beforehand. FormatServerStatus and FormatDiskSpace fill different fields of one record and can
 * run in either order.
 */
#include "console/model/status_texts.h"

#include "common/text.h"

namespace vantrel::console {
namespace {

constexpr double kKibi = 1024;
constexpr double kMebi = kKibi * kKibi;

// A unit is used only above its size: 1024 MB is still shown in MB.
std::string Scaled(std::uint32_t value, const char* unit, const char* kibiUnit, const char* mebiUnit) {
    if (value > kMebi) {
        return Format("%.2f %s", value / kMebi, mebiUnit);
    }
    // The value counts in the caller's unit: 1536 gives "1.50 KB/S" for a rate in bytes, but "1.50
    // GB" for a size in megabytes.
    if (value > kKibi) {
        return Format("%.2f %s", value / kKibi, kibiUnit);
    }
    return Format("%u %s", value, unit);
}

std::string Count(std::uint32_t value) {
    return Gbk(Format("%u 个", value));
}

// The remainder is signed, so half of the bytes give characters before 'A'. Providers know their
// servers by this text.
std::string ServerIdText(std::span<const std::uint8_t> id) {
    std::string text = "ZELK-";
    for (const std::uint8_t byte : id) {
        // Byte 30 leaves 6 and gives 'G'. Byte 200 is -56 as signed, leaves -8 and gives '9'. An
        // unsigned remainder would change the ids that providers already know.
        text += static_cast<char>('A' + static_cast<std::int8_t>(byte) % 24);
    }
    return text;
}

}  // namespace

void FormatServerStatus(const netlib::ServerStatus& status, bool connected, StatusTextRecord& texts) {
    texts.serverState = Gbk(connected ? "正在运行中" : "停止");
    if (status.clientId[0] == 0) {
        return;
    }
    texts.serverId = ServerIdText(status.clientId);
    texts.sentSize = Scaled(status.uploadedMegabytes, "MB", "GB", "TB");
    texts.sendSpeed = Scaled(status.uploadRate, "B/S", "KB/S", "MB/S");
    texts.receivedSize = Format("%u MB", status.downloadedMegabytes);
    texts.receiveSpeed = Format("%u B/S", status.downloadRate);
    texts.connectionLimit = Count(status.npLimit);
    texts.sourceLimit = Count(status.srcLimit);
    texts.filesWaiting = Count(status.taskCount);
    texts.filesPublished = Count(status.registeredTaskCount);
    // The status holds the limit in units of 4 KB/s, so 25 is shown as "100 KB/S".
    texts.defaultSpeed =
        status.upLimit == 0 ? Gbk("0 KB/S, 0表示无限制") : Format("%d KB/S", status.upLimit * 4);
}

void FormatDiskSpace(std::span<const platform::DriveSpace> drives, StatusTextRecord& texts) {
    std::uint64_t totalMegabytes = 0;
    std::uint64_t freeMegabytes = 0;
    for (const platform::DriveSpace& drive : drives) {
        // Each drive is cut to whole megabytes before it is added, so the sums stay small and lose
        // less than 1 MB per drive.
        totalMegabytes += drive.totalBytes >> 20;
        freeMegabytes += drive.freeBytes >> 20;
    }
    const float total = static_cast<float>(totalMegabytes) / 1024;
    const float free = static_cast<float>(freeMegabytes) / 1024;
    texts.diskTotal = Format("%0.2f GB", total);
    texts.diskUsed = Format("%0.2f GB", total - free);
    texts.diskFree = Format("%0.2f GB", free);
}

std::string FormatRunningTime(std::int64_t seconds) {
    struct Unit {
        std::int64_t seconds;
        const char* name;
    };
    Unit unit{1, "秒"};
    // The units must ascend, as the last one exceeded wins: 7200 seconds pass both 60 and 3600 and
    // show as 2.0 hours. Exactly 60 is still shown in seconds.
    for (const Unit larger : {Unit{60, "分钟"}, Unit{3600, "小时"}, Unit{86400, "天"}}) {
        if (seconds > larger.seconds) {
            unit = larger;
        }
    }
    return Gbk(Format("已持续运行: %.1f %s", static_cast<double>(seconds) / static_cast<double>(unit.seconds),
                      unit.name));
}

}  // namespace vantrel::console

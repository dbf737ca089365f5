#include "watchdog/keep_alive_config.h"

#include <algorithm>

#include "common/ini_file.h"
#include "common/path.h"
#include "common/text.h"

namespace vantrel::watchdog {
namespace {

constexpr std::string_view kSection = "MAIN";
constexpr std::int32_t kDefaultIntervalSeconds = 120;
// What a wait of Windows can express.
constexpr std::chrono::milliseconds kLongestInterval{INT32_MAX};

std::string Text(const CIniFile& file, std::string_view key, std::string_view fallback) {
    std::string value = file.GetString(kSection, key, kMaxPath - 1);
    if (value.empty()) {
        value = fallback;
        file.WriteString(kSection, key, value);
    }
    return value;
}

std::chrono::milliseconds Interval(const CIniFile& file) {
    std::int32_t seconds = file.GetInt(kSection, "intervalSec", 0);
    if (seconds < 1) {
        seconds = kDefaultIntervalSeconds;
        file.WriteInt(kSection, "intervalSec", seconds);
    }
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), kLongestInterval);
}

bool Switch(const CIniFile& file, std::string_view key) {
    const std::int32_t value = file.GetInt(kSection, key, -1);
    if (value == -1) {
        file.WriteInt(kSection, key, 1);
    }
    return value != 0;
}

}  // namespace

KeepAliveConfig LoadKeepAliveConfig(const std::string& path) {
    const CIniFile file(path);
    return {.appFileName = Text(file, "appFileName", "Ostrand.exe"),
            .KeepServiceName = Text(file, "KeepServiceName", "Zelk_Server"),
            .interval = Interval(file),
            .bService = Switch(file, "bService"),
            .bWriteLog = Switch(file, "bWriteLog")};
}

std::string ServiceNameOf(std::string_view programPath) {
    const std::string_view name = FileNameOf(programPath);
    return std::string(name.substr(0, FindText(name, ".exe")));
}

}  // namespace vantrel::watchdog

// What the watchdog watches, and under which name it runs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vantrel::watchdog {

inline constexpr std::string_view kDefaultSettingsFile = "zelk_keep_alive.ini";

// Fields are named after their keys.
struct KeepAliveConfig {
    std::string appFileName;
    // The service to start; without bService, the command line to run.
    std::string KeepServiceName;
    std::chrono::milliseconds interval{};
    bool bService = true;
    bool bWriteLog = true;
};

// Writes back the default of every key that is missing or invalid.
KeepAliveConfig LoadKeepAliveConfig(const std::string& path);

// The file name up to its first ".exe", so that copies under other names are separate services.
std::string ServiceNameOf(std::string_view programPath);

}  // namespace vantrel::watchdog

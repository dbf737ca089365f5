// Facts about the machine, and the few things a server asks of its desktop and firewall.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// All zero and empty where the system is not Windows.
struct WindowsVersion {
    unsigned major = 0;
    unsigned minor = 0;
    std::string servicePack;  // "Service Pack 2"
};
WindowsVersion GetWindowsVersion();

struct DriverFile {
    std::string path;
    unsigned buildRevision = 0;
};
std::optional<DriverFile> FindTcpDriver();

// Lets the program accept connections through Windows Firewall, and says on standard output how it went.
bool AuthorizeInFirewall(std::string_view programPath, std::string_view name);

// The hardware address of the first network adapter that has one.
using MacAddress = std::array<std::uint8_t, 6>;
std::optional<MacAddress> GetMacAddress();

// Shows a message box (GBK texts) without waiting for it. Does nothing while the last one is
// still open, or where there is no desktop. False when the system had no thread left to show it.
bool ShowNotice(std::string_view caption, std::string_view text);

}  // namespace vantrel::platform

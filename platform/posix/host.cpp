#include "platform/host.h"

#include <ifaddrs.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <memory>

namespace vantrel::platform {

WindowsVersion GetWindowsVersion() {
    return {};
}

std::optional<DriverFile> FindTcpDriver() {
    return std::nullopt;
}

bool AuthorizeInFirewall(std::string_view /*programPath*/, std::string_view /*name*/) {
    return false;
}

std::optional<MacAddress> GetMacAddress() {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(first, freeifaddrs);
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        MacAddress address{};
        std::copy_n(link->sll_addr, address.size(), address.begin());
        if (link->sll_halen == address.size() && address != MacAddress{}) {
            return address;
        }
    }
    return std::nullopt;
}

bool ShowNotice(std::string_view /*caption*/, std::string_view /*text*/) {
    return true;
}

}  // namespace vantrel::platform

#include "server/app/host_environment.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/text.h"
#include "common/wire.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

// The limit is a constant in the TCP/IP driver's image.
struct DriverBuild {
    unsigned revision;
    std::uint64_t limitOffset;
};
constexpr std::array<DriverBuild, 8> kDriverBuilds{{
    {2096, 322231},
    {2149, 324770},
    {2162, 325666},
    {2180, 324386},
    {2685, 325026},
    {2827, 325026},
    {2892, 325026},
    {3244, 325830},
}};
constexpr std::uint32_t kHighestLimit = 255;

bool IsXpWithServicePack2(const platform::WindowsVersion& version) {
    constexpr std::size_t kNumberAt = std::string_view("Service Pack").size();
    return version.major == 5 && version.minor == 1 && version.servicePack.size() > kNumberAt &&
           LeadingNumber(version.servicePack.substr(kNumberAt)) >= 2;
}

bool IsPublic(Ipv4Address address) {
    return !address.IsIn({0, 0, 0, 0}, 8) && !address.IsIn({10, 0, 0, 0}, 8) && !address.IsLoopback() &&
           !address.IsIn({169, 254, 0, 0}, 16) && !address.IsIn({172, 16, 0, 0}, 12) &&
           !address.IsIn({192, 168, 0, 0}, 16);
}

}  // namespace

bool HasHalfOpenLimit(const platform::WindowsVersion& version) {
    return IsXpWithServicePack2(version) || (version.major == 6 && version.minor == 0);
}

bool NeedsFirewallEntry(const platform::WindowsVersion& version) {
    return IsXpWithServicePack2(version) || (version.major == 5 && version.minor >= 2);
}

std::uint32_t ProbeTcpConnectLimit(const platform::DriverFile& driver) {
    const auto* const build = std::ranges::find(kDriverBuilds, driver.buildRevision, &DriverBuild::revision);
    if (build == kDriverBuilds.end()) {
        return 0;
    }
    const auto file = platform::File::Open(driver.path, platform::File::Mode::Read);
    std::array<std::byte, 4> field{};
    if (!file || file.ReadAt(build->limitOffset, field) != field.size()) {
        return 0;
    }
    const std::uint32_t limit = WireReader(field).U32Le();
    std::printf("tcp connecting limit is %d\n", static_cast<int>(limit));
    return std::min(limit, kHighestLimit);
}

void InitNetworkEnvironment() {
    platform::InitSockets();
    const platform::WindowsVersion version = platform::GetWindowsVersion();
    if (const auto driver = HasHalfOpenLimit(version) ? platform::FindTcpDriver() : std::nullopt) {
        State().halfOpenLimit = ProbeTcpConnectLimit(*driver);
    }
    if (NeedsFirewallEntry(version)) {
        platform::AuthorizeInFirewall(platform::ExecutablePath(), "ZELK");
    }
}

Ipv4Address ChoosePublicAddress(std::span<const Ipv4Address> addresses) {
    const auto found = std::ranges::find_if(addresses, IsPublic);
    if (found != addresses.end()) {
        return *found;
    }
    return addresses.empty() ? Ipv4Address() : addresses.front();
}

Ipv4Address GetPublicLocalAddress() {
    return ChoosePublicAddress(platform::ResolveAll(platform::LocalHostName()));
}

}  // namespace vantrel

// What the server finds out about its machine at start-up. For the start sequence's thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/address.h"
#include "platform/host.h"

namespace vantrel {

// Starts the sockets. On the old versions of Windows that need it, also reads the limit on half-open
// connections into State() and opens the firewall.
void InitNetworkEnvironment();

// The machine's first public address, or else its first; 0.0.0.0 when it has none.
Ipv4Address GetPublicLocalAddress();

// The decisions behind the two.
bool HasHalfOpenLimit(const platform::WindowsVersion& version);
bool NeedsFirewallEntry(const platform::WindowsVersion& version);
// At most 255; 0 for a build of the driver that we do not know.
std::uint32_t ProbeTcpConnectLimit(const platform::DriverFile& driver);
Ipv4Address ChoosePublicAddress(std::span<const Ipv4Address> addresses);

}  // namespace vantrel

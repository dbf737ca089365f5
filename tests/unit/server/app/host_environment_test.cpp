#include "server/app/host_environment.h"

#include <gtest/gtest.h>

#include "common/wire.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

TEST(HostEnvironment, OnlyOldVersionsOfWindowsAreProbedOrAuthorised) {
    const std::tuple<platform::WindowsVersion, bool, bool> cases[] = {
        {{5, 1, ""}, false, false},
        {{5, 1, "Service Pack 1"}, false, false},
        {{5, 1, "Service Pack 2"}, true, true},
        {{5, 2, ""}, false, true},
        {{6, 0, ""}, true, false},
        {{6, 1, "Service Pack 2"}, false, false},
    };
    for (const auto& [version, limit, firewall] : cases) {
        EXPECT_EQ(HasHalfOpenLimit(version), limit) << version.major << version.minor << version.servicePack;
        EXPECT_EQ(NeedsFirewallEntry(version), firewall)
            << version.major << version.minor << version.servicePack;
    }
}

TEST(HostEnvironment, TheLimitIsReadFromKnownDriversOnly) {
    const std::string path = test::NewFolder() + "tcpip.sys";
    const std::tuple<unsigned, std::uint32_t, std::uint32_t> cases[] = {
        {2180, 10, 10}, {2180, 300, 255}, {2181, 10, 0}, {3244, 10, 0}};
    for (const auto& [revision, stored, limit] : cases) {
        test::PutFile(path, ByteBuffer().AppendZeros(324386).AppendU32Le(stored).View());
        EXPECT_EQ(ProbeTcpConnectLimit({path, revision}), limit) << revision;
    }
}

TEST(HostEnvironment, TheFirstPublicAddressIsPreferred) {
    std::vector<Ipv4Address> addresses;
    EXPECT_TRUE(ChoosePublicAddress(addresses).IsAny());
    addresses = {{192, 168, 1, 5}, {10, 0, 0, 7}, {172, 31, 255, 1}, {169, 254, 0, 1}, {127, 0, 0, 1}};
    EXPECT_EQ(ChoosePublicAddress(addresses), addresses.front());
    EXPECT_EQ(ChoosePublicAddress(addresses = {{172, 16, 0, 1}, {172, 32, 0, 1}}),
              Ipv4Address(172, 32, 0, 1));
}

}  // namespace
}  // namespace vantrel

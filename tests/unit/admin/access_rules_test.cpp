#include "server/admin/access_rules.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/file.h"
#include "server/util/paths.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

const std::string kAllowMode = "isActive=1\nallow_deny=0\n";
const std::string kDenyMode = "isActive=1\nallow_deny=1\n";

std::string Allow(const std::string& lines) {
    return "allowList:\nbegin\n" + lines + "end\n";
}

std::string Deny(const std::string& lines) {
    return "denyList:\nbegin\n" + lines + "end\n";
}

struct RuleCase {
    const char* what;
    // Loaded one after the other.
    Names files;
    bool wellFormed;
    Names passing;
    Names refused;
    std::string addressFile;
};

TEST(AccessRules, AddressesFollowTheRuleFiles) {
    const std::string range = "1.2.3.0-1.2.3.255\n";
    const RuleCase cases[] = {
        {"inactive", {"isActive=0\nallow_deny=0\n"}, true, {"8.8.8.8"}, {}},
        {"deny mode",
         {kDenyMode + Allow("9.0.0.0-9.9.9.9\n") + Deny(range)},
         true,
         {"1.2.2.255", "1.2.4.0"},
         {"1.2.3.0", "1.2.3.77", "1.2.3.255"}},
        {"allow mode", {kAllowMode + Allow(range) + Deny(range)}, true, {"1.2.3.77"}, {"1.2.4.1"}},
        {"private addresses always pass",
         {kAllowMode},
         true,
         {"0.1.2.3", "10.0.0.1", "127.0.0.9", "169.254.1.1", "172.16.0.1", "172.31.9.9", "192.168.1.5"},
         {"172.15.0.1", "172.32.0.1", "169.253.0.1", "192.169.0.1", "11.0.0.1"}},
        {"CR LF",
         {"isActive=1\r\ndenyList:\r\nbegin\r\n1.1.1.1-1.1.1.2\r\nend\r\n"},
         true,
         {"1.1.1.3"},
         {"1.1.1.2"}},
        {"a reload replaces a list",
         {kDenyMode + Deny(range), Deny("5.5.5.5-5.5.5.5\n")},
         true,
         {"1.2.3.4"},
         {"5.5.5.5"}},
        {"a blank line ends the file",
         {kDenyMode + Deny(range), kDenyMode + "\n" + Deny("")},
         true,
         {},
         {"1.2.3.4"}},
        {"an unknown key", {"isActive=1\nIsActive=0\n" + Deny(range)}, false, {"1.2.3.4"}, {}},
        {"a heading empties its list",
         {kDenyMode + Deny(range), "denyList:\n" + range},
         false,
         {"1.2.3.4"},
         {}},
        {"an entry without a dash",
         {kDenyMode + Deny(range + "4.4.4.4\n5.5.5.5-5.5.5.5\n")},
         false,
         {"4.4.4.4", "5.5.5.5"},
         {"1.2.3.4"}},
        {"a block without its end", {kDenyMode + "denyList:\nbegin\n" + range}, false, {}, {"1.2.3.4"}},
        {"an entry that is no range",
         {kAllowMode + Allow("1.0.0.0-x\n" + range)},
         true,
         {"1.2.3.4"},
         {"2.0.0.0"}},
        {"ip.txt",
         {kAllowMode},
         true,
         {"20.1.2.3", "21.1.2.2", "30.0.0.9", "40.0.0.1", "255.255.255.255"},
         {"20.1.2.2", "21.1.2.3", "30.0.0.10", "40.0.0.2", "50.0.0.0", "60.0.0.0", "1.0.0.0"},
         " 20.1.2.3/8\r\n# note\n\t30.0.0.1 \t30.0.0.9\n40.0.0.1/32\n50.0.0.0/0\n60.0.0.0/33\n255.9.0.0/8"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetProgramDir(test::NewFolder());
        test::PutFile(ProgramDir() + "ip.txt", c.addressFile);
        IpRules rules;
        bool loaded = rules.LoadIpRules();
        EXPECT_FALSE(loaded);
        for (const std::string& file : c.files) {
            test::PutFile(ProgramDir() + "ip.rule", file);
            loaded = rules.LoadIpRules();
        }
        EXPECT_EQ(loaded, c.wellFormed);
        for (const std::string& address : c.passing) {
            EXPECT_TRUE(rules.IsClientIpAllowed(*Ipv4Address::Parse(address))) << address;
        }
        for (const std::string& address : c.refused) {
            EXPECT_FALSE(rules.IsClientIpAllowed(*Ipv4Address::Parse(address))) << address;
        }
    }
}

TEST(AccessRules, HostsFollowTheRuleFile) {
    const std::string hosts = "*.wide.com\nOnly.Narrow.com\n*.local\n*.deep.example.org\n";
    const Names listed{"wide.com", "a.wide.com", "a.b.c.wide.com", "only.narrow.com", "local"};
    const Names others{"notwide.com", "narrow.com", "a.only.narrow.com", "a.deep.example.org"};
    const Names implausible{"", std::string(250, 'a') + ".wide.com"};
    const RuleCase cases[] = {
        {"inactive", {"allow_deny=0\n"}, true, implausible, {}},
        {"allow mode", {kAllowMode + Allow(hosts)}, true, listed, others},
        {"deny mode", {kDenyMode + Deny(hosts)}, true, others, listed},
        {"no host, allow mode", {kAllowMode + Allow(hosts)}, true, {}, implausible},
        {"no host, deny mode", {kDenyMode}, true, {}, implausible},
        {"a blank line in a block", {kDenyMode + Deny("a.com\n\nb.com\n")}, false, {"b.com"}, {"a.com"}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetProgramDir(test::NewFolder());
        test::PutFile(ProgramDir() + "dn.rule", c.files.front());
        DomainRules rules;
        EXPECT_EQ(rules.LoadDomainRules(), c.wellFormed);
        for (const std::string& host : c.passing) {
            EXPECT_TRUE(rules.CheckRequestHost(host)) << host;
        }
        for (const std::string& host : c.refused) {
            EXPECT_FALSE(rules.CheckRequestHost(host)) << host;
        }
    }
}

TEST(AccessRules, TheFirstRequestOfANewDayClosesTheCounterFile) {
    test::ManualClock clock(1'000'000, platform::FromLocalTime({2024, 5, 3, 12, 0, 0}));
    SetProgramDir(test::NewFolder());
    test::PutFile(ProgramDir() + "dn.rule", kAllowMode + Allow("*.a.com\n"));
    DomainRules rules;
    rules.LoadDomainRules();

    for (const char* host : {"z.a.com", "b.a.com", "refused.com", "b.a.com\t999\t.a.com", "z.a.com"}) {
        rules.CheckRequestHost(host);
    }
    clock.Advance(31 * 24h);  // the 3rd again
    rules.CheckRequestHost("z.a.com");
    EXPECT_FALSE(platform::PathExists(ProgramDir() + "2024-05-03.txt"));

    for (int day = 0; day < 2; ++day) {
        clock.Advance(24h);
        rules.CheckRequestHost("z.a.com");
    }
    EXPECT_EQ(test::FileText(ProgramDir() + "2024-05-03.txt"), "b.a.com\t1\r\nz.a.com\t4\r\n");
    EXPECT_EQ(test::FileText(ProgramDir() + "2024-06-04.txt"), "z.a.com\t1\r\n");
}

}  // namespace
}  // namespace vantrel

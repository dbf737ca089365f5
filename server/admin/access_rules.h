// Who may use the server: client addresses by the IP rules, referring sites by the domain rules.
// Any thread may ask or reload; each set of rules has a lock of its own, and calls nobody under it.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "server/admin/rule_file.h"

namespace vantrel {

class IpRules {
public:
    // Reads "ip.rule" and "ip.txt" of the program folder. False when the first is missing, which
    // changes nothing, or has a bad line, in which case the lines before it apply.
    bool LoadIpRules();
    bool IsClientIpAllowed(Ipv4Address address) const;

private:
    mutable std::mutex mutex_;
    bool active_ = false;
    bool denyMode_ = true;
    std::set<IpRange> allowed_;
    std::set<IpRange> denied_;
};

class DomainRules {
public:
    // A wildcard entry lets a client make up hosts, so only this many are counted in a day.
    static constexpr std::size_t kMaxCountedHosts = 65536;

    // Reads "dn.rule" of the program folder; the result is as for the IP rules.
    bool LoadDomainRules();
    bool IsActive() const;
    // `host` is in lower case. In allow mode a host that passes is counted.
    bool CheckRequestHost(std::string_view host);

private:
    using HostSet = std::set<std::string, std::less<>>;

    void Count(std::string_view host);
    void WriteHostRequestLog() const;

    mutable std::mutex mutex_;
    bool active_ = false;
    bool denyMode_ = true;
    HostSet allowed_;
    HostSet denied_;
    std::map<std::string, std::uint32_t, std::less<>> counts_;
    std::time_t countingDay_ = platform::WallTime();
};

IpRules& GetIpRules();
DomainRules& GetDomainRules();

}  // namespace vantrel

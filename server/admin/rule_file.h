// The readers of "ip.rule", "dn.rule" and "ip.txt"; docs/formats/access-rules.md describes the files.
// They hold no state.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/address.h"

namespace vantrel {

// Both ends are included.
struct IpRange {
    Ipv4Address from;
    Ipv4Address to;

    bool Contains(Ipv4Address address) const { return from <= address && address <= to; }
    auto operator<=>(const IpRange&) const = default;
};

// What a rule file says up to its first bad line. What it leaves out keeps its present value.
template <typename Entry>
struct RuleFile {
    std::optional<bool> active;
    std::optional<bool> denyMode;
    std::optional<std::vector<Entry>> allowList;
    std::optional<std::vector<Entry>> denyList;
    bool wellFormed = false;
};

using IpRuleFile = RuleFile<IpRange>;
// The hosts are in lower case.
using DomainRuleFile = RuleFile<std::string>;

IpRuleFile ParseIpRuleFile(std::string_view text);
DomainRuleFile ParseDomainRuleFile(std::string_view text);

// The ranges of "ip.txt". Lines that name none are passed over.
std::vector<IpRange> ParseAddressRanges(std::string_view text);

}  // namespace vantrel

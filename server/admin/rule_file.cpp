#include "server/admin/rule_file.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"

namespace vantrel {
namespace {

std::string_view NextLine(std::string_view& rest) {
    std::string_view line = SplitLine(rest);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<IpRange> RangeBetween(std::string_view first, std::string_view last) {
    const auto from = Ipv4Address::Parse(Trim(first));
    const auto to = Ipv4Address::Parse(Trim(last));
    return from && to ? std::optional(IpRange{*from, *to}) : std::nullopt;
}

// The address is not masked: the range starts where the line says.
std::optional<IpRange> RangeOfPrefix(std::string_view first, std::string_view prefixLength) {
    const auto from = Ipv4Address::Parse(Trim(first));
    const std::int64_t length = LeadingNumber(prefixLength);
    if (!from || length < 1 || length > 32) {
        return std::nullopt;
    }
    const std::uint64_t to = from->Value() + (std::uint64_t{1} << (32 - length)) - 1;
    return IpRange{*from, Ipv4Address(static_cast<std::uint32_t>(std::min<std::uint64_t>(to, UINT32_MAX)))};
}

bool AddEntry(std::string_view line, std::vector<IpRange>& list) {
    const TextHalves ends = SplitAtFirst(line, '-');
    if (const auto range = RangeBetween(ends.before, ends.after)) {
        list.push_back(*range);
    }
    return ends.found;
}

bool AddEntry(std::string_view line, std::vector<std::string>& list) {
    list.push_back(ToLower(line));
    return true;
}

template <typename Entry>
bool ReadBlock(std::string_view& rest, std::vector<Entry>& list) {
    if (NextLine(rest) != "begin") {
        return false;
    }
    for (std::string_view line = NextLine(rest); line != "end"; line = NextLine(rest)) {
        if (line.empty() || !AddEntry(line, list)) {
            return false;
        }
    }
    return true;
}

template <typename Entry>
bool ReadStatement(std::string_view line, std::string_view& rest, RuleFile<Entry>& file) {
    const TextHalves key = SplitAtFirst(line, '=');
    if (key.found && key.before == "isActive") {
        file.active = LeadingNumber(key.after) != 0;
        return true;
    }
    if (key.found && key.before == "allow_deny") {
        file.denyMode = LeadingNumber(key.after) != 0;
        return true;
    }
    return (line == "allowList:" && ReadBlock(rest, file.allowList.emplace())) ||
           (line == "denyList:" && ReadBlock(rest, file.denyList.emplace()));
}

template <typename Entry>
RuleFile<Entry> ParseRuleFile(std::string_view rest) {
    RuleFile<Entry> file;
    for (std::string_view line = NextLine(rest); !line.empty(); line = NextLine(rest)) {
        if (!ReadStatement(line, rest, file)) {
            return file;
        }
    }
    file.wellFormed = true;
    return file;
}

std::optional<IpRange> ParseAddressLine(std::string_view line) {
    if (const TextHalves prefix = SplitAtFirst(line, '/'); prefix.found) {
        return RangeOfPrefix(prefix.before, prefix.after);
    }
    const std::size_t gap = FindAnyOf(line, " \t");
    if (gap == kNotFound) {
        return std::nullopt;
    }
    const std::string_view last = Trim(line.substr(gap));
    return RangeBetween(line.substr(0, gap), last.substr(0, FindAnyOf(last, " \t")));
}

}  // namespace

IpRuleFile ParseIpRuleFile(std::string_view text) {
    return ParseRuleFile<IpRange>(text);
}

DomainRuleFile ParseDomainRuleFile(std::string_view text) {
    return ParseRuleFile<std::string>(text);
}

std::vector<IpRange> ParseAddressRanges(std::string_view text) {
    std::vector<IpRange> ranges;
    while (!text.empty()) {
        if (const auto range = ParseAddressLine(Trim(SplitLine(text)))) {
            ranges.push_back(*range);
        }
    }
    return ranges;
}

}  // namespace vantrel

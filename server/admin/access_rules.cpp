#include "server/admin/access_rules.h"

#include <algorithm>

#include "common/server_file_limits.h"
#include "common/text.h"
#include "platform/file.h"
#include "server/admin/file_start.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxAddressFileSize = 1048575;
constexpr std::size_t kMaxHostSize = 255;

template <typename Set, typename Entry>
void ReplaceIfGiven(Set& set, const std::optional<std::vector<Entry>>& entries) {
    if (entries) {
        set = Set(entries->begin(), entries->end());
    }
}

bool IsPrivateOrSpecial(Ipv4Address address) {
    return address.IsIn({0, 0, 0, 0}, 8) || address.IsIn({10, 0, 0, 0}, 8) || address.IsLoopback() ||
           address.IsIn({169, 254, 0, 0}, 16) || address.IsIn({172, 16, 0, 0}, 12) ||
           address.IsIn({192, 168, 0, 0}, 16);
}

// A host goes into the counter file as it stands, where a tab in it would forge a count.
bool IsPlausibleHost(std::string_view host) {
    return !host.empty() && host.size() <= kMaxHostSize &&
           std::ranges::none_of(host, [](unsigned char c) { return c < ' '; });
}

// "*." and the last two labels.
std::string WildcardOf(std::string_view host) {
    const std::size_t lastDot = host.rfind('.');
    const std::size_t dotBefore = lastDot == kNotFound ? kNotFound : host.substr(0, lastDot).rfind('.');
    return "*." + std::string(dotBefore == kNotFound ? host : host.substr(dotBefore + 1));
}

}  // namespace

bool IpRules::LoadIpRules() {
    const auto text = ReadFileStart(ProgramDir() + "ip.rule", kMaxRuleFileSize);
    if (!text) {
        return false;
    }
    const IpRuleFile file = ParseIpRuleFile(*text);
    const std::vector<IpRange> more =
        ParseAddressRanges(ReadFileStart(ProgramDir() + "ip.txt", kMaxAddressFileSize).value_or(""));

    const std::lock_guard lock(mutex_);
    active_ = file.active.value_or(active_);
    denyMode_ = file.denyMode.value_or(denyMode_);
    ReplaceIfGiven(allowed_, file.allowList);
    ReplaceIfGiven(denied_, file.denyList);
    allowed_.insert(more.begin(), more.end());
    return file.wellFormed;
}

bool IpRules::IsClientIpAllowed(Ipv4Address address) const {
    const std::lock_guard lock(mutex_);
    if (!active_ || IsPrivateOrSpecial(address)) {
        return true;
    }
    const bool listed = std::ranges::any_of(
        denyMode_ ? denied_ : allowed_, [address](const IpRange& range) { return range.Contains(address); });
    return listed != denyMode_;
}

bool DomainRules::LoadDomainRules() {
    const auto text = ReadFileStart(ProgramDir() + "dn.rule", kMaxRuleFileSize);
    if (!text) {
        return false;
    }
    const DomainRuleFile file = ParseDomainRuleFile(*text);

    const std::lock_guard lock(mutex_);
    active_ = file.active.value_or(active_);
    denyMode_ = file.denyMode.value_or(denyMode_);
    ReplaceIfGiven(allowed_, file.allowList);
    ReplaceIfGiven(denied_, file.denyList);
    return file.wellFormed;
}

bool DomainRules::IsActive() const {
    const std::lock_guard lock(mutex_);
    return active_;
}

bool DomainRules::CheckRequestHost(std::string_view host) {
    const std::lock_guard lock(mutex_);
    if (!active_) {
        return true;
    }
    const bool plausible = IsPlausibleHost(host);
    if (denyMode_) {
        return plausible && !denied_.contains(host) && !denied_.contains(WildcardOf(host));
    }
    const bool allowed = allowed_.contains(host) || (plausible && allowed_.contains(WildcardOf(host)));
    if (allowed) {
        Count(host);
    }
    return allowed;
}

void DomainRules::Count(std::string_view host) {
    if (counts_.size() < kMaxCountedHosts || counts_.contains(host)) {
        ++counts_[std::string(host)];
    }
    const std::time_t now = platform::WallTime();
    if (platform::ToLocalTime(now).day != platform::ToLocalTime(countingDay_).day) {
        WriteHostRequestLog();
        counts_.clear();
        countingDay_ = now;
    }
}

void DomainRules::WriteHostRequestLog() const {
    std::string lines;
    for (const auto& [host, count] : counts_) {
        lines += host + '\t' + std::to_string(count) + "\r\n";
    }
    const platform::LocalTime day = platform::ToLocalTime(countingDay_);
    platform::WriteWholeFile(ProgramDir() + Format("%04d-%02d-%02d.txt", day.year, day.month, day.day),
                             AsBytes(lines), platform::Durability::SurviveKill);
}

IpRules& GetIpRules() {
    static IpRules rules;
    return rules;
}

DomainRules& GetDomainRules() {
    static DomainRules rules;
    return rules;
}

}  // namespace vantrel

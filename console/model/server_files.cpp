#include "console/model/server_files.h"

#include <algorithm>

#include "common/ini_file.h"
#include "common/path.h"
#include "common/server_file_limits.h"
#include "common/text.h"
#include "platform/file.h"

namespace vantrel::console {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndOfBlock = "end";

bool WriteTextFile(const CLocalStore& store, std::string_view name, std::string_view text) {
    return platform::WriteWholeFile(JoinPath(store.Folder(), name), AsBytes(text));
}

std::string RuleLine(const IpRangeRecord& range) {
    return range.start.ToString() + '-' + range.end.ToString();
}

// The server compares these exactly with the lower-cased host of a request.
std::string RuleLine(const std::string& host) {
    return ToLower(Trim(host));
}

template <class Rule>
std::string RuleBlock(std::string_view title, const std::vector<Rule>& rules) {
    std::string block = std::string(title) + ":\r\nbegin\r\n";
    for (const Rule& rule : rules) {
        if (const std::string line = RuleLine(rule); !line.empty() && line != kEndOfBlock) {
            block.append(line).append(kLineEnd);
        }
    }
    return block.append(kEndOfBlock).append(kLineEnd);
}

template <class Rule>
std::string RuleFileText(const RuleSet<Rule>& rules) {
    return Format("isActive=%u\r\nallow_deny=%u\r\n", rules.isActive,
                  static_cast<unsigned>(rules.allow_deny)) +
           RuleBlock("allowList", rules.allowList) + RuleBlock("denyList", rules.denyList);
}

// A line break would end the value in "main.ini" early, and Windows writes it only up to a NUL.
bool FitsAnIniValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The server splits an entry of "shareFolder.web" at '|' and the list at line breaks, by character: a
// field that ends in the first byte of a Chinese character takes in what follows it (the name its '|',
// the path the backslash that ends it).
bool FitsAShareField(std::string_view field, char separator) {
    return FindAnyOf(field, "|\r\n") == kNotFound && EndsWithChar(std::string(field) + separator, separator);
}

// The rules beyond what the server reads would be left out without a word.
bool WriteRuleFile(const CLocalStore& store, std::string_view name, std::string_view text) {
    return text.size() <= kMaxRuleFileSize && WriteTextFile(store, name, text);
}

bool HasWebFolder(const std::string& folder) {
    const auto entries = platform::ListFolder(folder);
    return entries && std::ranges::any_of(*entries, [](const platform::FolderEntry& entry) {
               return entry.info.isFolder && EqualsNoCase(entry.name, "web");
           });
}

}  // namespace

bool IsRuleHost(std::string_view host) {
    const std::string line = RuleLine(std::string(host));
    return FindAnyOf(host, "\r\n") == kNotFound && line != kEndOfBlock &&
           std::ranges::none_of(line, [](unsigned char c) { return c < ' '; });
}

bool WriteMainIni(const CLocalStore& store) {
    enum class Owner { Console, Provider };
    struct Key {
        std::string_view section;
        std::string_view name;
        std::string value;
        Owner owner = Owner::Console;
    };
    using std::to_string;
    const GeneralSettingsRecord& general = store.general;
    // After a restart the server would give players a cut address.
    if (general.defaultADAddr.size() > kMaxGlobalAdPathSize) {
        return false;
    }
    const Key keys[] = {
        {"ZELKSERVER", "AddrStyle", to_string(static_cast<unsigned>(general.AddrStyle))},
        {"ZELKSERVER", "IP", general.IP.ToString()},
        {"ZELKSERVER", "DomainSite", general.DomainSite},
        {"ZELKSERVER", "isOpenPort80", to_string(general.isOpenPort80)},
        {"ZELKSERVER", "isRemoteAdmin", "0", Owner::Provider},
        {"ZELKSERVER", "remoteUser", "", Owner::Provider},
        {"ZELKSERVER", "remotePwd", "", Owner::Provider},
        {"ZELKSERVER", "defaultADAddr", general.defaultADAddr},
        {"ZELKSERVER", "protectPwd", general.protectPwd},
        {"MAIN", "upLimit", to_string(general.upLimit)},
        {"MAIN", "npLimit", to_string(general.npLimit)},
        {"MAIN", "srcLimit", to_string(general.srcLimit)},
        {"MAIN", "htpLimit", to_string(general.htpLimit)},
        {"NET_MOD", "htpPort", to_string(general.htpPort)},
        {"NET_MOD", "bStartHttpService", to_string(general.bStartHttpService)},
        {"GLOBAL_AD", "bUseGlobalAdPath", to_string(general.bUseGlobalAdPath)},
        {"GLOBAL_AD", "strGlobalAdPath", general.defaultADAddr},
    };

    // A key refused half-way would leave the file half new, half old.
    if (!std::ranges::all_of(keys, [](const Key& key) { return FitsAnIniValue(key.value); })) {
        return false;
    }
    const CIniFile ini(JoinPath(store.Folder(), "main.ini"));
    return std::ranges::all_of(keys, [&](const Key& key) {
        const bool setByHand = key.owner == Owner::Provider && !ini.GetString(key.section, key.name).empty();
        return setByHand || ini.WriteString(key.section, key.name, key.value);
    });
}

std::string IpRuleFileText(const IpRuleSet& rules) {
    return RuleFileText(rules);
}

std::string DomainRuleFileText(const DomainRuleSet& rules) {
    return RuleFileText(rules);
}

bool WriteIpRuleFile(const CLocalStore& store) {
    return WriteRuleFile(store, "ip.rule", IpRuleFileText(store.ipRules));
}

bool WriteDomainRuleFile(const CLocalStore& store) {
    const DomainRuleSet& rules = store.domainRules;
    return std::ranges::all_of(rules.allowList, IsRuleHost) &&
           std::ranges::all_of(rules.denyList, IsRuleHost) &&
           WriteRuleFile(store, "dn.rule", DomainRuleFileText(rules));
}

std::string ShareFolderListText(const CLocalStore& store) {
    std::string text;
    for (const PublishedDirRecord& entry : store.dirs.All()) {
        // Neither a separator nor a lone first byte of a character is in a real folder's path.
        const bool fitsAnEntry = FitsAShareField(entry.path, '\\') && FitsAShareField(entry.name, '|');
        if (entry.IsMainFolder() && !HoldsDot(entry.name) && fitsAnEntry) {
            text += "files|0|" + WithTrailingBackslash(entry.path) + '|' + entry.name + '|';
            text += kLineEnd;
        }
    }
    return text;
}

bool ShareFolderListFits(const CLocalStore& store) {
    return ShareFolderListText(store).size() <= kMaxShareFolderListSize;
}

bool WriteShareFolderList(const CLocalStore& store) {
    if (!HasWebFolder(store.Folder())) {
        return false;
    }
    // The server would show the folders beyond what it reads to nobody, without a word.
    const std::string text = ShareFolderListText(store);
    return text.size() <= kMaxShareFolderListSize && WriteTextFile(store, "shareFolder.web", text);
}

}  // namespace vantrel::console

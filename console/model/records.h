// What the provider enters in the console, as plain values. Texts are GBK. Switches are 32-bit
// numbers because that is how they are stored; anything but 0 means "on".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/address.h"
#include "platform/clock.h"

namespace vantrel::console {

// What can be set for one folder or file.
struct DirSettings {
    std::string adText;
    std::uint32_t upLimit = 0;  // KB/s, 0 for no limit
    std::uint32_t npLimit = 20;
    std::uint32_t srcLimit = 35;
    std::uint32_t antiLeech = 0;
    std::uint32_t antiDownload = 0;
};

// What the disk showed an entry to be when it was listed. It is not stored, so a loaded entry's is
// unknown until it is listed again.
enum class EntryKind { Unknown, Folder, File };

// One folder or file of the publishing list.
struct PublishedDirRecord {
    std::string name;
    std::string path;
    std::string parentPath;  // empty for a main folder
    std::string publishTime;
    std::uint32_t published = 0;
    DirSettings settings;
    std::uint32_t reserved = 0;  // written as it was read
    EntryKind kind = EntryKind::Unknown;

    bool IsMainFolder() const { return parentPath.empty(); }
};

enum class Identity : std::uint32_t { Domain = 0, Address = 1 };

// The fields bear the names of their keys in "main.ini".
struct GeneralSettingsRecord {
    std::uint32_t isOpenPort80 = 0;
    std::uint32_t bStartHttpService = 1;
    std::uint32_t isRemoteAdmin = 0;
    Identity AddrStyle = Identity::Domain;
    // 1: the global ad applies to every folder. 0: it only seeds new entries.
    std::uint32_t bUseGlobalAdPath = 1;
    std::uint32_t htpLimit = 200;
    std::uint32_t npLimit = 20;
    std::uint32_t upLimit = 0;
    std::uint32_t srcLimit = 35;
    Ipv4Address IP;
    std::uint32_t htpPort = 18680;
    std::string DomainSite;
    std::string remotePwd;
    std::string protectPwd;
    std::string remoteUser;
    std::string defaultADAddr;

    bool GlobalAdInForce() const { return bUseGlobalAdPath == 1; }
    DirSettings DefaultDirSettings() const {
        return {.adText = defaultADAddr, .upLimit = upLimit, .npLimit = npLimit, .srcLimit = srcLimit};
    }
};

enum class RuleMode : std::uint32_t { Allow = 0, Deny = 1 };

template <class Rule>
struct RuleSet {
    std::uint32_t isActive = 0;
    RuleMode allow_deny = RuleMode::Allow;
    std::vector<Rule> allowList;
    std::vector<Rule> denyList;

    std::vector<Rule>& List(RuleMode mode) { return mode == RuleMode::Allow ? allowList : denyList; }
};

struct IpRangeRecord {
    Ipv4Address start;
    Ipv4Address end;
};

using IpRuleSet = RuleSet<IpRangeRecord>;
using DomainRuleSet = RuleSet<std::string>;

// These three count in the order of their radio buttons, which is not the order on the wire.
enum class ExportScheme : std::uint32_t { Http, Rezo, Zelk };
enum class ExportCondition : std::uint32_t { ByFolder, ByTime, ByKeyword, Everything };
enum class ExportNameForm : std::uint32_t { FileName, FolderAndName, FullPath };

struct ExportSettingsRecord {
    ExportScheme scheme = ExportScheme::Zelk;
    ExportCondition condition = ExportCondition::ByFolder;
    ExportNameForm nameForm = ExportNameForm::FileName;
    std::string keyword;
    std::uint32_t sorted = 0;
    std::uint32_t fromTime = static_cast<std::uint32_t>(platform::WallTime());
    std::uint32_t toTime = fromTime;
    std::string folder;
};

}  // namespace vantrel::console

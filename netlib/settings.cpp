#include "netlib/settings.h"

#include <utility>
#include <vector>

#include "common/admin_protocol.h"
#include "common/drive_table.h"
#include "common/ini_file.h"
#include "common/path.h"
#include "common/text.h"
#include "netlib/links/ftp_reply.h"
#include "netlib/links/rezo.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/process.h"

namespace vantrel::netlib {
namespace {

constexpr std::uint16_t kDefaultPlayerHttpPort = 18680;
constexpr unsigned kFirstWindowsWithUserSettings = 6;
constexpr std::size_t kMaxAddrStyleSize = 2;
constexpr std::size_t kMaxAddressSize = 255;

CIniFile SettingsIn(std::string_view folder) {
    return CIniFile(JoinPath(folder, "main.ini"));
}

// In the order in which they are asked.
std::vector<CIniFile> PortSettings() {
    std::vector<CIniFile> files;
    const std::string appData = platform::EnvironmentVariable("APPDATA").value_or("");
    if (platform::GetWindowsVersion().major >= kFirstWindowsWithUserSettings && !appData.empty()) {
        const std::string folder = JoinPath(appData, "Vantrel");
        platform::MakeFolder(folder);
        files.push_back(SettingsIn(folder));
    }
    files.push_back(SettingsIn(LibraryFolder()));
    return files;
}

std::uint16_t ReadPort(const std::vector<CIniFile>& files, std::string_view key, std::uint16_t fallback) {
    for (const CIniFile& file : files) {
        const std::int32_t port = file.GetInt("NET_MOD", key, 0);
        if (port != 0 && std::in_range<std::uint16_t>(port)) {
            return static_cast<std::uint16_t>(port);
        }
    }
    return fallback;
}

std::string ReadOwnSetting(std::string_view key, std::string_view fallback) {
    const std::string value = SettingsIn(HostFolder()).GetString("LINTROVE", key);
    return value.empty() ? std::string(fallback) : value;
}

}  // namespace

std::string LibraryFolder() {
    return std::string(FolderOf(platform::ThisModulePath()));
}

std::string HostFolder() {
    return std::string(FolderOf(platform::ExecutablePath()));
}

ServerPorts ReadServerPorts() {
    const std::vector<CIniFile> files = PortSettings();
    return {.command = ReadPort(files, "cmdPort", kAdminPort),
            .playerHttp = ReadPort(files, "htpPort", kDefaultPlayerHttpPort)};
}

LinkStyle ReadLinkStyle(LinkForm linkForm, NameForm nameForm) {
    LinkStyle style{.linkForm = linkForm, .nameForm = nameForm, .rezoKey = ReadRezoKey()};
    const CIniFile settings = SettingsIn(HostFolder());
    const std::string addrStyle = settings.GetString("ZELKSERVER", "AddrStyle", kMaxAddrStyleSize);
    if (!addrStyle.empty()) {
        const char* addressKey = LeadingNumber(addrStyle) == 1 ? "IP" : "DomainSite";
        style.address = settings.GetString("ZELKSERVER", addressKey, kMaxAddressSize);
        style.port = settings.GetString("NET_MOD", "htpPort");
    }
    return style;
}

std::string ReadRezoKey() {
    return ReadOwnSetting("rezoKey", kDefaultRezoKey);
}

std::string ReadAnonymousFtpPassword() {
    return ReadOwnSetting("ftpAnonymousPwd", kDefaultAnonymousPassword);
}

std::string ReadDownloadFolder() {
    std::string folder = SettingsIn(HostFolder()).GetString("NET_MOD", "downPath");
    if (!folder.empty() && folder.size() <= kMaxPath) {
        return folder;
    }
    const char drive = DriveTable::OfThisMachine().GetLargestFixedDrive().letter;
    return folder.empty() ? MediaFolderOn(drive) : Format("%c:\\Media\\", drive);
}

}  // namespace vantrel::netlib

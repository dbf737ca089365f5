#include "server/admin/web_commands.h"

#include "common/ini_file.h"
#include "common/link_code.h"
#include "common/path.h"
#include "common/server_file_limits.h"
#include "common/text.h"
#include "common/url.h"
#include "platform/file.h"
#include "server/admin/file_start.h"
#include "server/admin/share_folder_scan.h"
#include "server/admin/web_request.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxQueryTextSize = 256;

struct Marker {
    const AdminServices& services;
    const WebUser& user;
    std::optional<std::string_view> query;
    std::string_view format;
    WebPage& page;

    std::optional<std::string_view> Value(std::string_view key) const {
        return QueryValue(query.value_or(""), key);
    }
    std::optional<std::int64_t> Number(std::string_view key) const {
        const auto value = Value(key);
        return value ? std::optional(LeadingNumber(*value)) : std::nullopt;
    }
};

// An escaped NUL ends the text, as it would end a path in the operating system.
std::string Unescape(std::string_view text) {
    const std::string decoded = UrlDecode(text);
    return decoded.substr(0, decoded.find('\0'));
}

// ---- allinfo

void WriteServerInfo(const Marker& marker) {
    const ServerStatusBlock status = marker.services.GetStatus();
    marker.page.AppendItem(marker.format, {WireReader(status.clientId).FixedText(status.clientId.size()),
                                           status.uploadedMiB, status.downloadedMiB, status.uploadSpeed >> 10,
                                           status.downloadSpeed >> 10, status.upLimit * 4U, status.npLimit,
                                           status.srcLimit, status.registeredTaskCount, status.taskCount});
}

// ---- getpaths and getlink

struct SharedFolder {
    std::string path;
    std::string displayText;
};

// The lines of "shareFolder.web", "files|0|path|name|", that the user may see.
std::optional<std::vector<SharedFolder>> ReadShareFolderList(const WebUser& user, std::size_t limit) {
    const auto text = ReadFileStart(ProgramDir() + "shareFolder.web", limit);
    if (!text) {
        return std::nullopt;
    }
    std::vector<SharedFolder> folders;
    for (std::string_view rest = *text; !rest.empty();) {
        const std::string_view afterKind = SplitAtFirst(SplitLine(rest), '|').after;
        auto [path, display, found] = SplitAtFirst(SplitAtFirst(afterKind, '|').after, '|');
        for (const char closing : {'\r', '|'}) {
            display.remove_suffix(EndsWithChar(display, closing) ? 1 : 0);
        }
        if (found &&
            (user.isAdministrator || (!user.folder.empty() && WithUpperDrive(path) == user.folder))) {
            folders.push_back({std::string(path), std::string(display)});
        }
    }
    return folders;
}

void ChangePublishing(const Marker& marker, std::int64_t type, const std::string& folder) {
    enum Type { Withdraw = 0, Publish = 1 };
    if (!marker.user.MayUse(folder) || !IsStraightPath(folder)) {
        return;
    }
    if (type == Publish) {
        marker.services.PublishFolder(folder,
                                      CIniFile(MainIniPath()).GetString("ZELKSERVER", "defaultADAddr"));
    } else if (type == Withdraw) {
        marker.services.WithdrawFolder(folder);
    }
}

void WriteFolders(const Marker& marker) {
    const auto folders = ReadShareFolderList(marker.user, kMaxShareFolderListSize);
    const auto type = marker.Number("type");
    const auto path = QueryRest(marker.query.value_or(""), "path");
    if (!folders || (marker.query && !(type && path))) {
        return;
    }
    for (const SharedFolder& folder : *folders) {
        const std::string escaped = UrlEncode(folder.path);
        marker.page.AppendItem(marker.format, {folder.displayText, folder.path, escaped, escaped});
    }
    if (type && path) {
        ChangePublishing(marker, *type, WithUpperDrive(Unescape(*path)));
    }
}

void WriteFolderChoices(const Marker& marker) {
    const auto folders = ReadShareFolderList(marker.user, 102400);
    for (const SharedFolder& folder : folders.value_or(std::vector<SharedFolder>())) {
        marker.page.AppendItem(marker.format, {UrlEncode(folder.path), folder.path});
    }
}

// ---- alllink

enum LinkSelection { ByFolder = 1, ByDate = 2, ByKey = 3, Everything = 4 };
enum LinkRule { HttpLink = 1, ProductLink = 2 };
enum LinkName { FolderAndFile = 1, FileOnly = 2, WithFullPath = 3 };

// "2024-3-9" at that time of day.
std::uint32_t ParseDay(std::string_view text, int hour, int minute, int second) {
    std::vector<std::string_view> fields = Split(text, '-');
    fields.resize(3);
    const auto field = [&fields](std::size_t index) {
        return static_cast<int>(std::clamp<std::int64_t>(LeadingNumber(fields[index]), 0, 2999));
    };
    const std::time_t time = platform::FromLocalTime({field(0), field(1), field(2), hour, minute, second});
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(time, 0, UINT32_MAX));
}

std::string QueryText(std::string_view escaped) {
    return std::string(CutTo(Unescape(escaped), kMaxQueryTextSize));
}

std::vector<ExportLinkRecord> FindInFolder(const Marker& marker) {
    const std::string folder = WithUpperDrive(QueryText(marker.Value("npaths").value_or("")));
    if (!marker.user.MayUse(folder)) {
        return {};
    }
    return marker.services.tasks.QueryTasksByFilter({
        .options = TaskPathFilter::kByPath,
        .text = marker.user.isAdministrator ? folder : WithTrailingBackslash(folder),
    });
}

std::vector<ExportLinkRecord> FindLinks(const Marker& marker, std::int64_t selection) {
    if (selection == ByFolder) {
        return FindInFolder(marker);
    }
    const WebUser& user = marker.user;
    if (!user.isAdministrator && user.folder.empty()) {
        return {};
    }
    TaskQueryFilter filter{.pathRestriction = user.isAdministrator ? "" : user.folder};
    const auto firstDay = marker.Value("starttime");
    const auto lastDay = marker.Value("endtime");
    const auto key = marker.Value("nkey");
    if (selection == ByDate && firstDay && lastDay) {
        filter.type = TaskQueryType::Window;
        filter.window = {ParseDay(*firstDay, 0, 0, 0), ParseDay(*lastDay, 23, 59, 59)};
    } else if (selection == ByKey && key) {
        filter.type = TaskQueryType::Key;
        filter.keyText = QueryText(*key);
    } else if (selection != Everything) {
        return {};
    }
    return marker.services.tasks.QueryTasksByType(filter);
}

std::string ReadLinkAddress() {
    const CIniFile settings(MainIniPath());
    const std::string style = settings.GetString("ZELKSERVER", "AddrStyle", 2);
    if (style.empty()) {
        return ":";
    }
    return settings.GetString("ZELKSERVER", LeadingNumber(style) == 1 ? "IP" : "DomainSite") + ':' +
           settings.GetString("NET_MOD", "htpPort");
}

std::string NameInLink(std::string_view path, std::int64_t style) {
    const std::vector<std::string_view> elements = Split(path, '\\');
    if (style == FileOnly) {
        return std::string(elements.size() > 1 ? elements.back() : "");
    }
    std::string name;
    if (elements.size() > 2) {
        name = std::string(elements[elements.size() - 2]) + '_' + std::string(elements.back());
    }
    return style == WithFullPath ? name + "    (" + std::string(path) + ')' : name;
}

void WriteLinks(const Marker& marker) {
    const std::int64_t rule = marker.Number("nrule").value_or(0);
    const std::int64_t nameStyle = marker.Number("ntype").value_or(0);
    if ((rule != HttpLink && rule != ProductLink) || nameStyle < FolderAndFile || nameStyle > WithFullPath) {
        return;
    }
    const std::string address = ReadLinkAddress();
    for (const ExportLinkRecord& record : FindLinks(marker, marker.Number("ncase").value_or(0))) {
        const std::string name = NameInLink(record.path, nameStyle);
        const std::string link =
            rule == HttpLink
                ? Format("http://%s/%u/%s/%s", address.c_str(), record.fileSize,
                         HashToHex(record.linkHash).c_str(), name.c_str())
                : Format("ZELK://%u|%s|%s|", record.fileSize,
                         MakeLinkCode(UnscrambleLinkHash(record.linkHash), address).c_str(), name.c_str());
        marker.page.AppendItem(marker.format, {link});
    }
}

// ---- ftpfiles

std::vector<std::string> ListFolderFiles(std::string_view folder) {
    std::vector<std::string> names;
    for (platform::FolderEntry& entry :
         platform::ListFolder(folder).value_or(std::vector<platform::FolderEntry>())) {
        // POSIX allows "<script>" as a name, and a browser would take a page that starts with it for HTML.
        if (!entry.info.isFolder && IsSafeFileName(entry.name)) {
            names.push_back(std::move(entry.name));
        }
    }
    return names;
}

bool MoveFtpFile(const Marker& marker, const std::string& name) {
    const std::string from = marker.user.uploadFolder + name;
    const std::string to = marker.user.folder + name;
    if (!IsSafeFileName(name) || Contains(name, "..") || platform::IsFolder(from) ||
        !platform::RenameFile(from, to, platform::IfExists::Fail)) {
        return false;
    }
    marker.services.shareQueue.AddPath(to);
    return true;
}

void MoveUploads(const Marker& marker) {
    if (marker.Number("type") == 1) {
        for (const std::string& name : ListFolderFiles(marker.user.uploadFolder)) {
            MoveFtpFile(marker, name);
        }
    } else if (const auto name = QueryRest(marker.query.value_or(""), "filename")) {
        // The name counts as it was sent, but a browser cannot send a blank or a Chinese one unescaped.
        const bool existsAsSent =
            IsSafeFileName(*name) && platform::PathExists(marker.user.uploadFolder + std::string(*name));
        MoveFtpFile(marker, existsAsSent ? std::string(*name) : Unescape(*name));
    }
}

void WriteUploads(const Marker& marker) {
    if (marker.user.uploadFolder.empty()) {
        return;
    }
    if (!marker.user.folder.empty()) {
        MoveUploads(marker);
    }
    for (const std::string& name : ListFolderFiles(marker.user.uploadFolder)) {
        marker.page.AppendItem(marker.format, {name, name});
    }
}

struct Keyword {
    std::string_view name;
    void (*write)(const Marker&);
};

constexpr Keyword kKeywords[] = {
    {"allinfo", WriteServerInfo}, {"getpaths", WriteFolders}, {"getlink", WriteFolderChoices},
    {"alllink", WriteLinks},      {"ftpfiles", WriteUploads},
};

}  // namespace

void ExpandWebCommand(const AdminServices& services, const WebCommand& command, WebPage& page) {
    for (const Keyword& keyword : kKeywords) {
        if (command.text.starts_with(keyword.name)) {
            keyword.write(
                {services, command.user, command.query, command.text.substr(keyword.name.size()), page});
        }
    }
}

}  // namespace vantrel

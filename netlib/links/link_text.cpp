#include "netlib/links/link_text.h"

#include "common/text.h"
#include "netlib/links/rezo.h"

namespace vantrel::netlib {
namespace {

constexpr std::string_view kZelkScheme = "zelk://";
constexpr std::string_view kRezoScheme = "rezo://";
constexpr std::size_t kChecksumSize = 32;

// What follows the first `mark`.
std::optional<std::string_view> After(std::string_view text, std::string_view mark) {
    const std::size_t position = FindText(text, mark);
    return position == kNotFound ? std::nullopt : std::optional(text.substr(position + mark.size()));
}

// Takes what follows the last `separator` off the end of `text`, and the separator with it.
std::optional<std::string_view> TakeLastField(std::string_view& text, char separator) {
    const std::size_t position = FindLastChar(text, separator);
    if (position == kNotFound) {
        return std::nullopt;
    }
    const std::string_view field = text.substr(position + 1);
    text = text.substr(0, position);
    return field;
}

bool ReadRedirectQuery(TaskUrl& url) {
    const std::size_t queryStart = FindText(url.name, "?tag=");
    if (queryStart == kNotFound) {
        return false;
    }
    const std::string query = url.name.substr(queryStart);
    url.name.resize(queryStart);
    if (const auto save = After(query, "&save=")) {
        url.save = SplitAtFirst(*save, '&').before;
    }
    const auto checksum = After(query, "&checksum=");
    url.checksum = checksum.value_or("");
    return !checksum || checksum->size() == kChecksumSize;
}

}  // namespace

LinkKind ClassifyLink(std::string_view link) {
    const std::string lower = ToLower(link);
    if (Contains(lower, kZelkScheme)) {
        return LinkKind::Zelk;
    }
    if (const auto rest = After(lower, kHttpScheme)) {
        const std::size_t path = rest->find('/');
        const bool namesTask = path != kNotFound && IsHashUrlPath(rest->substr(path));
        return namesTask ? LinkKind::HttpTask : LinkKind::PlainDownload;
    }
    if (Contains(lower, ".torrent")) {
        return LinkKind::Metafile;
    }
    if (Contains(lower, kFtpScheme)) {
        return LinkKind::PlainDownload;
    }
    return Contains(lower, kRezoScheme) ? LinkKind::Rezo : LinkKind::Unknown;
}

std::optional<ZelkLink> ParseZelkLink(std::string_view link) {
    std::string_view rest = Trim(link);
    const auto end = TakeLastField(rest, '|');
    const auto name = TakeLastField(rest, '|');
    const auto code = TakeLastField(rest, '|');
    const auto size = TakeLastField(rest, '/');
    if (!end || !end->empty() || !name || !code || !size) {
        return std::nullopt;
    }
    const auto hash = HexToHash(code->substr(0, InfoHash::kHexSize));
    if (!hash) {
        return std::nullopt;
    }
    return ZelkLink{.size = std::string(*size), .hash = *hash, .name = std::string(*name)};
}

std::optional<std::string> RezoToHttpLink(std::string_view link, std::string_view key) {
    const std::size_t scheme = FindText(ToLower(link), kRezoScheme);
    if (scheme == kNotFound) {
        return std::nullopt;
    }
    const auto [body, name, hasName] = SplitAtFirst(link.substr(scheme + kRezoScheme.size()), '|');
    const auto decoded = DecodeRezo(body, key);
    if (!decoded) {
        return std::nullopt;
    }
    return std::string(kHttpScheme) + *decoded + (hasName ? "/" : "") + std::string(name);
}

std::optional<TaskUrl> ParseTaskUrl(std::string_view address, TaskUrl::Form form) {
    if (!StartsWithNoCase(address, kHttpScheme) || HasLineBreak(address) || address.find('\0') != kNotFound) {
        return std::nullopt;
    }
    const TextHalves authority = SplitAtFirst(address.substr(kHttpScheme.size()), '/');
    const TextHalves size = SplitAtFirst(authority.after, '/');
    const TextHalves hash = SplitAtFirst(size.after, '/');
    const auto server = ParseHostAndPort(authority.before);
    if (!server || size.before.empty() || hash.before.empty() || hash.after.empty()) {
        return std::nullopt;
    }
    TaskUrl url{.server = *server,
                .taskPath = "/" + std::string(size.before) + "/" + std::string(hash.before),
                .name = std::string(hash.after)};
    if (form == TaskUrl::Form::Redirect && !ReadRedirectQuery(url)) {
        return std::nullopt;
    }
    return url;
}

std::optional<std::string_view> FindReplyValue(std::string_view reply, std::string_view label) {
    const auto rest = After(reply, label);
    const std::size_t end = rest ? rest->find("\r\n") : kNotFound;
    return end == kNotFound ? std::nullopt : std::optional(rest->substr(0, end));
}

std::optional<std::string_view> FindTaskHash(std::string_view reply, std::string_view label) {
    constexpr std::size_t kHashOffset = std::string_view("taskHash=").size();
    const std::size_t position = reply.find(label);
    if (position == kNotFound || reply.size() - position < kHashOffset + InfoHash::kHexSize) {
        return std::nullopt;
    }
    // A short hash must not be filled up from the lines that follow it.
    const std::string_view hash = reply.substr(position + kHashOffset, InfoHash::kHexSize);
    return HasLineBreak(hash) ? std::nullopt : std::optional(hash);
}

}  // namespace vantrel::netlib

// Taking apart the links that users paste and the replies that name further ones. Nothing here looks a
// name up or holds state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/info_hash.h"
#include "common/url.h"

namespace vantrel::netlib {

inline constexpr std::string_view kHttpScheme = "http://";
inline constexpr std::string_view kFtpScheme = "ftp://";

// A text that holds one would add lines of its own to a request.
inline bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

enum class LinkKind { Unknown, Zelk, HttpTask, Rezo, Metafile, PlainDownload };

// Goes by what the link contains anywhere, without regard to case.
LinkKind ClassifyLink(std::string_view link);

// "zelk://<size>|<code>|<name>|"
struct ZelkLink {
    std::string size;
    InfoHash hash;
    std::string name;
};
std::optional<ZelkLink> ParseZelkLink(std::string_view link);

// The HTTP link that "rezo://<body>|<name>" stands for.
std::optional<std::string> RezoToHttpLink(std::string_view link, std::string_view key);

// "http://<host>[:<port>]/<size>/<hash>/<name>"; a redirect goes on "?tag=...[&save=...][&checksum=...]".
struct TaskUrl {
    enum class Form { Link, Redirect };

    HostAndPort server;
    std::string taskPath;  // "/<size>/<hash>"
    std::string name;
    std::string save;
    std::string checksum;
};
std::optional<TaskUrl> ParseTaskUrl(std::string_view address, TaskUrl::Form form);

// What follows the first `label` in a reply, up to the next CR LF.
std::optional<std::string_view> FindReplyValue(std::string_view reply, std::string_view label);

// The 40 characters that start one character after `label`'s "taskHash", if its line has them all.
std::optional<std::string_view> FindTaskHash(std::string_view reply, std::string_view label);

}  // namespace vantrel::netlib

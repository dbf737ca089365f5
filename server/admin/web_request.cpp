#include "server/admin/web_request.h"

#include <algorithm>
#include <string>

#include "common/http_head.h"
#include "common/path.h"
#include "common/text.h"

namespace vantrel {
namespace {

constexpr std::size_t kSessionHashSize = 32;

// Moves `rest` past `opening` and up to `closing`, and gives what lies between them.
std::optional<std::string_view> TakeBetween(std::string_view& rest, std::string_view opening,
                                            std::string_view closing) {
    const std::size_t start = rest.find(opening);
    const std::size_t end = start == kNotFound ? kNotFound : rest.find(closing, start + opening.size());
    if (end == kNotFound) {
        return std::nullopt;
    }
    const std::string_view between = rest.substr(0, end).substr(start + opening.size());
    rest.remove_prefix(end);
    return between;
}

// The hash must be the last cookie of its line.
std::string_view FindCookie(std::string_view request) {
    request.remove_prefix(std::min(request.find("Cookie:"), request.size()));
    const std::string_view hash = TakeBetween(request, "hash=", "\r\n").value_or("");
    return hash.size() == kSessionHashSize ? hash : std::string_view();
}

// Windows opens "a.txt." and "a.txt::$DATA" as "a.txt", which would get a page past the test of its suffix.
bool IsServablePath(std::string_view path) {
    return path.find("..") == kNotFound && std::ranges::all_of(Split(path, '/'), [](std::string_view name) {
               return IsSafeFileName(name) && !name.ends_with('.') && !name.ends_with(' ');
           });
}

std::optional<WebRequest> ParseGet(std::string_view target) {
    if (target.empty()) {
        return WebRequest{.kind = WebRequest::Kind::Logout};
    }
    const TextHalves halves = SplitAtFirst(target, '?');
    if (!IsServablePath(halves.before)) {
        return std::nullopt;
    }
    return WebRequest{.path = halves.before,
                      .query = halves.found ? std::optional(halves.after) : std::nullopt};
}

std::optional<WebRequest> ParsePost(std::string_view target, std::string_view rest) {
    const std::size_t headEnd = rest.find("\r\n\r\n");
    if (target != "main.htm" || headEnd == kNotFound) {
        return std::nullopt;
    }
    std::string_view body = rest.substr(headEnd);
    const auto user = TakeBetween(body, "username=", "&");
    const auto password = TakeBetween(body, "password=", "&");
    if (!user || !password) {
        return std::nullopt;
    }
    return WebRequest{.kind = WebRequest::Kind::Login, .user = *user, .password = *password};
}

}  // namespace

bool IsWebRequestComplete(std::string_view received) {
    const auto headLength = HttpHeadLength(received);
    if (!headLength) {
        return false;
    }
    const std::int64_t declared = LeadingNumber(FindHttpHeader(received, "Content-Length").value_or(""));
    return static_cast<std::int64_t>(received.size() - *headLength) >= declared;
}

std::optional<WebRequest> ParseWebRequest(std::string_view text) {
    std::string_view rest = text.substr(0, text.find('\0'));
    const bool isGet = rest.starts_with("GET /");
    if (!isGet && !rest.starts_with("POST /")) {
        return std::nullopt;
    }
    const auto target = TakeBetween(rest, "/", " HTTP/1.");
    if (!target) {
        return std::nullopt;
    }
    auto request = isGet ? ParseGet(*target) : ParsePost(*target, rest);
    if (request) {
        request->cookie = FindCookie(rest);
    }
    return request;
}

std::optional<std::string_view> QueryRest(std::string_view query, std::string_view key) {
    const std::string opening = std::string(key) + '=';
    for (; !query.empty(); query = SplitAtFirst(query, '&').after) {
        if (query.starts_with(opening)) {
            return query.substr(opening.size());
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> QueryValue(std::string_view query, std::string_view key) {
    const auto rest = QueryRest(query, key);
    return rest ? std::optional(SplitAtFirst(*rest, '&').before) : std::nullopt;
}

}  // namespace vantrel

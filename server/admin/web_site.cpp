#include "server/admin/web_site.h"

#include "common/text.h"
#include "server/admin/file_start.h"
#include "server/admin/web_request.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxWebFileSize = 20480;
constexpr std::string_view kLoginPage = "index.htm";
constexpr std::string_view kMainPage = "main.htm";

bool HasMarkers(std::string_view path) {
    return EndsWithNoCase(path, ".htm") || EndsWithNoCase(path, ".html") || EndsWithNoCase(path, ".txt");
}

std::optional<std::string> ReadWebFile(std::string_view path) {
    return ReadFileStart(ProgramDir() + "web\\" + ReplaceChars(path, "/", '\\'), kMaxWebFileSize);
}

std::string MakeReply(const std::string& cookieLine, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nServer: Zelk Server/2.0\r\nConnection: close\r\nCache-Control: no-cache\r\n" +
           cookieLine + Format("Content-Length: %zu\r\n\r\n", body.size()) + body;
}

}  // namespace

std::string WebSite::HandleWebRequest(std::string_view text, Ipv4Address peer) {
    const auto request = ParseWebRequest(text);
    if (!request) {
        return {};
    }
    if (request->kind == WebRequest::Kind::Logout) {
        sessions_.WebLogout(request->cookie);
        return MakePageReply(kLoginPage);
    }
    if (request->kind == WebRequest::Kind::Login) {
        if (sessions_.IsWebSessionValid(request->cookie)) {
            return MakePageReply(kMainPage);
        }
        const auto session = sessions_.Login(request->user, request->password, peer);
        return session ? MakePageReply(kMainPage, *session) : std::string();
    }
    if (!HasMarkers(request->path)) {
        const auto content = ReadWebFile(request->path);
        return content ? MakeReply("", *content) : std::string();
    }
    return sessions_.IsWebSessionValid(request->cookie)
               ? MakePageReply(request->path, request->cookie, request->query)
               : MakePageReply(kLoginPage);
}

std::string WebSite::MakePageReply(std::string_view path, std::string_view session,
                                   std::optional<std::string_view> query) {
    const auto source = ReadWebFile(path);
    if (!source) {
        return {};
    }
    const auto user = sessions_.GetSessionUser(session);
    const std::string body = WebPage::Expand(*source, [&](std::string_view command, WebPage& page) {
        if (user) {
            expander_({.text = command, .query = query, .user = *user}, page);
        }
    });
    const std::string cookie = session.empty() ? "" : "hash=" + std::string(session);
    return MakeReply("Set-Cookie: " + cookie + "\r\n", body);
}

}  // namespace vantrel

#include "server/msg/agent_http.h"

#include "common/http_head.h"
#include "common/text.h"
#include "common/url.h"

namespace vantrel {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::size_t kMaxHostField = 31;

struct UrlParts {
    std::string_view host;  // with its port
    std::string_view path;  // from the slash on
};

UrlParts SplitUrl(std::string_view url) {
    const std::size_t scheme = url.find(kScheme);
    if (scheme == kNotFound) {
        return {};
    }
    url.remove_prefix(scheme + kScheme.size());
    const std::string_view host = url.substr(0, url.find('/'));
    return {host, url.substr(host.size())};
}

std::optional<Endpoint> Locate(std::string_view hostAndPort, const HostResolver& resolve) {
    const std::optional<HostAndPort> server = ParseHostAndPort(hostAndPort);
    const std::optional<Ipv4Address> address = server ? resolve(server->host) : std::nullopt;
    return address ? std::optional(Endpoint{*address, server->port}) : std::nullopt;
}

}  // namespace

std::optional<Endpoint> ParseHostHeader(std::string_view request, const HostResolver& resolve) {
    const std::optional<std::string_view> host = FindHttpHeader(request, "Host");
    if (!Contains(request, "HTTP/1.") || !host || host->size() > kMaxHostField) {
        return std::nullopt;
    }
    return Locate(*host, resolve);
}

std::optional<Endpoint> ParseHttpUrl(std::string_view url, const HostResolver& resolve) {
    return Locate(SplitUrl(url).host, resolve);
}

std::string ToOriginForm(std::string_view request) {
    constexpr std::string_view kProxyForm = "GET http://";
    const std::size_t start = request.find(kProxyForm);
    const std::size_t path = start == kNotFound ? kNotFound : request.find('/', start + kProxyForm.size());
    return path == kNotFound ? std::string(request) : "GET " + std::string(request.substr(path));
}

std::string MakeRangeRequest(std::string_view url, const HttpRangeRequest& range) {
    return Format(
        "GET %s HTTP/1.1\r\n"
        "Accept: */*\r\n"
        "Accept-Language: zh-cn\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322)\r\n"
        "Host: %s\r\n"
        "Range: bytes=%u-%u\r\n"
        "Connection: Keep-Alive\r\n\r\n",
        std::string(url).c_str(), range.source.remote.ToString().c_str(), range.offset,
        range.offset + range.length - 1);
}

std::string MakeLinkServerRequest(std::string_view url, std::string_view xmlBody) {
    const UrlParts parts = SplitUrl(url);
    const std::string body = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n" + std::string(xmlBody);
    // The link server expects GET, body and all.
    return Format("GET %s HTTP/1.1\r\nHost: %s\r\nContent-Length: %zu\r\n\r\n",
                  std::string(parts.path).c_str(), std::string(parts.host.substr(0, kMaxHostField)).c_str(),
                  body.size()) +
           body;
}

std::optional<ReplyHead> ParseReplyHead(std::string_view head) {
    const std::optional<int> status = ParseHttpStatus(head);
    if (!status) {
        return std::nullopt;
    }
    ReplyHead reply{.status = *status};
    for (const std::string_view name : {"X-Content-Length", "Content-Length"}) {
        if (const auto text = FindHttpHeader(head, name)) {
            const auto length = ParseNumber<std::uint32_t>(*text);
            if (!length) {
                return std::nullopt;
            }
            reply.contentLength = *length;
            break;
        }
    }
    reply.fileLength = ParseNumber<std::uint32_t>(FindHttpHeader(head, "File-Length").value_or(""));
    return reply;
}

}  // namespace vantrel

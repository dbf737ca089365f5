// The HTTP that the agent speaks: where a request goes, its text, and the head of the reply.
// Any thread may call these; the two that take a resolver block while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/msg/http_agent.h"

namespace vantrel {

using HostResolver = std::function<std::optional<Ipv4Address>(std::string_view host)>;

// The server that a browser's request names in its Host line, which may hold 31 characters.
std::optional<Endpoint> ParseHostHeader(std::string_view request, const HostResolver& resolve);
// The server of an "http://" URL.
std::optional<Endpoint> ParseHttpUrl(std::string_view url, const HostResolver& resolve);

// What a browser sent to its proxy, as the origin server expects it: without the host in the target.
std::string ToOriginForm(std::string_view request);
std::string MakeRangeRequest(std::string_view url, const HttpRangeRequest& range);
std::string MakeLinkServerRequest(std::string_view url, std::string_view xmlBody);

// The content length of a reply that names none.
inline constexpr std::uint32_t kUnknownContentLength = 0x7FFFFFFF;

struct ReplyHead {
    static constexpr int kOk = 200;
    static constexpr int kPartialContent = 206;

    int status = 0;
    std::uint32_t contentLength = kUnknownContentLength;
    // The length of the whole file, of which the body may be a part.
    std::optional<std::uint32_t> fileLength;

    bool BringsContent() const { return status == kOk || status == kPartialContent; }
};

// Nothing when it is no HTTP reply, or its content length is no 32-bit number.
std::optional<ReplyHead> ParseReplyHead(std::string_view head);

}  // namespace vantrel

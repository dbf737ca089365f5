// The link server's XML documents; docs/formats/http-agent.md has examples. Texts are GBK and pass
// through unconverted. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/msg/http_agent.h"

namespace vantrel {

// The reply has to echo `checkKey`. Nothing when a text cannot be written safely.
std::optional<std::string> MakeShareDocument(const RequestKey& checkKey, const LinkShareRecord& record);
std::optional<std::string> MakeQueryDocument(const RequestKey& checkKey, std::string_view url);

struct LinkReply {
    std::string checkText;
    // Set when the server knows the URL that was asked about, and names its task properly.
    std::optional<InfoHash> hash;
    std::string url;
    std::uint32_t size = 0;
};

// Nothing for a document that is cut short, malformed or of another kind.
std::optional<LinkReply> ParseLinkReply(std::string_view body);

}  // namespace vantrel

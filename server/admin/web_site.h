// Answers one request of the browser administration from the folder "web". Several request threads
// may be inside at once; the sessions are all they share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/admin/web_page.h"
#include "server/admin/web_sessions.h"

namespace vantrel {

// One marker of a page that a logged-in user asked for.
struct WebCommand {
    std::string_view text;
    std::optional<std::string_view> query;
    const WebUser& user;
};

class WebSite {
public:
    using Expander = std::function<void(const WebCommand& command, WebPage& page)>;

    explicit WebSite(Expander expander) : expander_(std::move(expander)) {}

    // The whole reply. It is empty for every failure: the connection then just closes.
    std::string HandleWebRequest(std::string_view text, Ipv4Address peer);

private:
    // Without a session, markers write nothing and do nothing.
    std::string MakePageReply(std::string_view path, std::string_view session = {},
                              std::optional<std::string_view> query = std::nullopt);

    Expander expander_;
    WebSessions sessions_;
};

}  // namespace vantrel

// Who is logged in to the browser administration, and what each user may reach. "main.ini" and
// "user.ini" are read anew for every question. The request threads share the table under its one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/address.h"
#include "platform/clock.h"

namespace vantrel {

struct WebUser {
    bool isAdministrator = false;
    // Each ends with a backslash, or is empty when "user.ini" names none.
    std::string folder;
    std::string uploadFolder;

    // Whether the user may publish, withdraw or list `path`, a folder. Nobody may the empty path.
    bool MayUse(std::string_view path) const;
};

class WebSessions {
public:
    static constexpr std::size_t kMaxSessions = 10;

    // The new session's hash; nothing for a wrong login or while the table is full.
    std::optional<std::string> Login(std::string_view user, std::string_view password, Ipv4Address peer);
    void WebLogout(std::string_view hash);

    // Nothing unless the session is valid. Asking counts as a use, which keeps it alive.
    std::optional<WebUser> GetSessionUser(std::string_view hash);
    bool IsWebSessionValid(std::string_view hash) { return Use(hash).has_value(); }

private:
    struct WebSession {
        std::string hash;
        std::string user;
        // "user.ini" matches names in any case, so the name alone must not make an administrator.
        bool gaveAdminPassword = false;
        platform::Tick lastUse = 0;
    };

    std::optional<WebSession> Use(std::string_view hash);
    void RemoveExpired();

    std::mutex mutex_;
    std::vector<WebSession> sessions_;
    std::int64_t timeoutMs_ = 300'000;
};

}  // namespace vantrel

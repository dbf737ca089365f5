#include "server/admin/web_sessions.h"

#include <algorithm>

#include "common/ini_file.h"
#include "common/md5.h"
#include "common/path.h"
#include "server/admin/share_folder_scan.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxCredentialSize = 255;

std::string ReadServerValue(std::string_view key) {
    return CIniFile(MainIniPath()).GetString("ZELKSERVER", key, kMaxCredentialSize);
}

std::string ReadAdminUserName() {
    return ReadServerValue("remoteUser");
}

std::string ReadWebUserValue(std::string_view user, std::string_view key) {
    return CIniFile(ProgramDir() + "user.ini").GetString(user, key);
}

std::string ReadWebUserFolder(std::string_view user, std::string_view key) {
    const std::string folder = ReadWebUserValue(user, key);
    return folder.empty() ? folder : WithTrailingBackslash(WithUpperDrive(folder));
}

enum class LoginResult { Refused, User, Administrator };

// An account whose name or password is empty is not set up, and lets nobody in.
LoginResult CheckWebLogin(std::string_view user, std::string_view password) {
    if (user.empty() || password.empty()) {
        return LoginResult::Refused;
    }
    if (user == ReadAdminUserName() && password == ReadServerValue("remotePwd")) {
        return LoginResult::Administrator;
    }
    return password == ReadWebUserValue(user, "remotePwd") ? LoginResult::User : LoginResult::Refused;
}

}  // namespace

bool WebUser::MayUse(std::string_view path) const {
    if (path.empty()) {
        return false;
    }
    return isAdministrator || (!folder.empty() && WithTrailingBackslash(path).starts_with(folder) &&
                               path.find("..") == std::string_view::npos);
}

std::optional<std::string> WebSessions::Login(std::string_view user, std::string_view password,
                                              Ipv4Address peer) {
    const auto timeoutSeconds = CIniFile(MainIniPath()).FindInt("ZELKSERVER", "timeout");
    const LoginResult result = CheckWebLogin(user, password);

    const std::lock_guard lock(mutex_);
    if (timeoutSeconds) {
        timeoutMs_ = std::int64_t{*timeoutSeconds} * 1000;
    }
    if (result == LoginResult::Refused || sessions_.size() >= kMaxSessions) {
        return std::nullopt;
    }
    sessions_.push_back({
        .hash = CMD5Checksum::GetMD5(std::string(user) + std::string(password) + peer.ToString()),
        .user = std::string(user),
        .gaveAdminPassword = result == LoginResult::Administrator,
        .lastUse = platform::TickCount(),
    });
    return sessions_.back().hash;
}

void WebSessions::WebLogout(std::string_view hash) {
    const std::lock_guard lock(mutex_);
    RemoveExpired();
    // Logging in twice gives the same hash twice; an entry left behind would keep the cookie valid.
    std::erase_if(sessions_, [hash](const WebSession& session) { return session.hash == hash; });
}

std::optional<WebUser> WebSessions::GetSessionUser(std::string_view hash) {
    const auto session = Use(hash);
    if (!session) {
        return std::nullopt;
    }
    return WebUser{
        .isAdministrator = session->gaveAdminPassword && session->user == ReadAdminUserName(),
        .folder = ReadWebUserFolder(session->user, "path"),
        .uploadFolder = ReadWebUserFolder(session->user, "ftppath"),
    };
}

std::optional<WebSessions::WebSession> WebSessions::Use(std::string_view hash) {
    if (hash.empty()) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    RemoveExpired();
    const auto session = std::ranges::find(sessions_, hash, &WebSession::hash);
    if (session == sessions_.end()) {
        return std::nullopt;
    }
    session->lastUse = platform::TickCount();
    return *session;
}

void WebSessions::RemoveExpired() {
    std::erase_if(sessions_, [this](const WebSession& session) {
        return platform::MillisecondsSince(session.lastUse) > timeoutMs_;
    });
}

}  // namespace vantrel

#include "server/media/player_routes.h"

#include <cinttypes>

#include "common/built_in.h"
#include "common/md5.h"
#include "common/text.h"
#include "platform/clock.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

enum class Route { Direct, MediaPlayerDirect, Local, BrowserRefused };

// In the order of built_in::kErrorAddresses.
enum class ErrorPage { BrowserRefused, DownloadOff, StreamingOff, WrongKeycode };

constexpr std::string_view kProxyScript = R"js(function FindProxyForURL(url,host)
{
    if (host == "localhost" || host == "127.0.0.1")
        return "DIRECT";
    if (url.substring(0, 7) != "http://")
        return "DIRECT";
    if (/^http:\/\/((0\.0\.0\.0)|(127\.\d+\.\d+\.\d+)|(10\.\d+\.\d+\.\d+)|(172\.(1[6-9]|2[0-9]|3[01])\.\d+\.\d+)|(169\.254\.\d+\.\d+)|(192\.168\.\d+\.\d+)|(22[3-9]\.\d+\.\d+\.\d+)|(2[3-5][0-9]\.\d+\.\d+\.\d+))+/.test(url))
        return "DIRECT";
    if (/^http:\/\/[^\/?]*\/[^?]*\.(flv|hlv|mp4|m4v|f4v|mp3|wma)(\?|$)/.test(url))
        return "PROXY localhost:18680";
    if (/\/get_video\?\w+/.test(url) || /\/videoplayback\?\w+/.test(url))
        return "PROXY localhost:18680";
    return "DIRECT";
}
)js";

constexpr std::string_view kCrossDomainPolicy =
    "\t<?xml version=\"1.0\" ?>  <cross-domain-policy> <allow-access-from domain=\"*\" secure=\"true\" />  "
    "</cross-domain-policy>";

std::string DocumentReply(const char* contentType, std::string_view body) {
    return Format(
               "HTTP/1.1 200 OK\r\nServer: Zelk Server/3.0\r\nContent-Type: %s\r\nCache-Control: no-cache\r\n"
               "pragma: no-cache\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
               contentType, body.size())
        .append(body);
}

PlayerAnswer NotFound() {
    return {std::string(kPlayerNotFound)};
}

PlayerAnswer ErrorRedirect(ErrorPage page) {
    return {
        "HTTP/1.1 302 Found\r\nServer: Zelk Server/3.0\r\nConnection: close\r\nCache-Control: no-cache\r\n"
        "Location: " +
        std::string(built_in::kErrorAddresses.at(static_cast<std::size_t>(page))) + "\r\n\r\n"};
}

Route ChooseRoute(const PlayerRequest& request) {
    if (!request.userAgent) {
        return Route::Direct;
    }
    const std::string_view agent = *request.userAgent;
    if (agent.starts_with("Vantrel 2.") || request.isSigned) {
        return Route::Local;
    }
    if (agent.starts_with("RMA")) {
        return request.mentionsProduct ? Route::Local : Route::MediaPlayerDirect;
    }
    if (agent.starts_with("Mozilla")) {
        return request.mentionsProduct ? Route::BrowserRefused : Route::Direct;
    }
    const bool isWindowsPlayer = agent.starts_with("NSPlayer") || agent.starts_with("Windows-Media-Player");
    return isWindowsPlayer ? Route::Local : Route::Direct;
}

bool PassesKeycodeRule(std::string_view keycode, Ipv4Address client) {
    const platform::LocalTime today = platform::LocalNow();
    const std::string keyed = Settings().protectPwd.Get() + client.ToString() +
                              Format("%d%d%d", today.year, today.month, today.day);
    return EqualsNoCase(keycode, CMD5Checksum::GetMD5(keyed));
}

bool PassesRefererRule(std::optional<std::string_view> refererHost, DomainRules& rules) {
    if (!rules.IsActive()) {
        return true;
    }
    if (!refererHost) {
        return false;
    }
    // A browser reaches "a.example." as it does "a.example", and reports it with the dot.
    refererHost->remove_suffix(refererHost->ends_with('.') ? 1 : 0);
    const std::string host = ToLower(*refererHost);
    const std::string belowHome = '.' + std::string(built_in::kHomeDomain);
    return host == built_in::kHomeDomain || (host.size() > belowHome.size() && host.ends_with(belowHome)) ||
           rules.CheckRequestHost(host);
}

PlayerAnswer MetafileReply(const PlayerTask& task) {
    const Bytes metafile = task.readMetafile();
    if (metafile.empty()) {
        return NotFound();
    }
    return {Format("HTTP/1.1 200 OK\r\nServer: Zelk Server/3.0\r\nConnection: close\r\n"
                   "Cache-Control: no-cache\r\nContent-Length: %zu\r\n\r\n",
                   metafile.size())
                .append(AsText(metafile))};
}

std::string AdUrlFor(const PlayerContext& context) {
    if (context.withoutAds) {
        return {};
    }
    const std::string url =
        Settings().bUseGlobalAdPath ? Settings().strGlobalAdPath.Get() : context.task->adUrl;
    // A metafile can come from a peer, and must not add headers to our reply.
    return url.substr(0, url.find_first_of("\r\n"));
}

PlayerAnswer LocalRedirect(const PlayerRequest& request, const PlayerContext& context) {
    std::string target(request.target);
    const auto addPair = [&target](const std::string& pair) {
        target += (Contains(target, "?") ? '&' : '?') + pair;
    };
    if (context.task->antiDownload) {
        addPair("save=false");
    }
    addPair("checksum=" + CMD5Checksum::GetMD5(target));
    // The port is that of the player on the client's machine, whatever ours is.
    return {
        "HTTP/1.1 302 Found\r\nServer: Zelk Server/3.0\r\nConnection: close\r\nAdUrl: " + AdUrlFor(context) +
        "\r\nCache-Control: no-cache\r\nLocation: http://localhost:18680" + target + "\r\n\r\n"};
}

PlayerAnswer DataStream(const PlayerRequest& request) {
    if (!request.rangeStart) {
        return {Format("HTTP/1.1 200 OK\r\nServer: Zelk Server/3.0\r\nContent-Type: application\r\n"
                       "Connection: Keep-Alive\r\nCache-Control: no-cache\r\npragma: no-cache\r\n"
                       "Accept-Ranges: bytes\r\nContent-Length: %" PRId64 "\r\n\r\n",
                       request.size),
                0};
    }
    const std::int64_t start = *request.rangeStart;
    if (start < 0 || start >= request.size) {
        return {"HTTP/1.1 416 Requested Range Not Satisfiable\r\n\r\n"};
    }
    return {Format("HTTP/1.1 206 Partial content\r\nServer: Zelk Server/3.0\r\n"
                   "Content-Type: application/vnd.rn-realmedia\r\nCache-Control: no-cache\r\n"
                   "pragma: no-cache\r\nConnection: Keep-Alive\r\nContent-Length: %" PRId64 "\r\n"
                   "Content-Range: bytes %" PRId64 "-%" PRId64 "/%" PRId64 "\r\n\r\n",
                   request.size - start, start, request.size - 1, request.size),
            start};
}

}  // namespace

PlayerAnswer HandlePlayerRequest(const PlayerRequest& request, const PlayerContext& context) {
    const Route route = ChooseRoute(request);
    const bool sendsMetafile = route == Route::Local && request.wantsMetafile;
    const bool streamingIsOff = Settings().htpLimit == 0;
    const std::optional<PlayerTask>& task = context.task;

    if (task && task->antiLeech && !PassesKeycodeRule(request.keycode, context.client)) {
        return ErrorRedirect(ErrorPage::WrongKeycode);
    }
    if (task && !sendsMetafile && !PassesRefererRule(request.refererHost, context.domainRules)) {
        return {"HTTP/1.1 401 Unauthorized\r\n\r\n"};
    }
    if (route == Route::BrowserRefused) {
        return ErrorRedirect(ErrorPage::BrowserRefused);
    }
    if (route == Route::MediaPlayerDirect && streamingIsOff) {
        return ErrorRedirect(ErrorPage::StreamingOff);
    }
    if (!task) {
        return NotFound();
    }
    if (route == Route::Local) {
        return sendsMetafile ? MetafileReply(*task) : LocalRedirect(request, context);
    }
    if (route == Route::Direct && (streamingIsOff || task->antiDownload)) {
        return ErrorRedirect(ErrorPage::DownloadOff);
    }
    return DataStream(request);
}

std::optional<std::string> FindFixedDocument(std::string_view target) {
    if (Contains(target, "zelk.pac")) {
        return DocumentReply("text/plain", kProxyScript);
    }
    if (Contains(target, "zelk.js")) {
        return DocumentReply("text/plain", "");
    }
    if (Contains(target, "crossdomain.xml")) {
        return DocumentReply("text/xml", kCrossDomainPolicy);
    }
    return std::nullopt;
}

}  // namespace vantrel

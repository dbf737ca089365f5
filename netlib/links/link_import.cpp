#include "netlib/links/link_import.h"

#include <chrono>
#include <optional>

#include "common/built_in.h"
#include "common/http_head.h"
#include "common/link_code.h"
#include "common/md5.h"
#include "common/text.h"
#include "netlib/links/link_text.h"
#include "platform/socket.h"

namespace vantrel::netlib {
namespace {

using platform::Socket;

constexpr std::chrono::seconds kTimeout{30};
constexpr std::size_t kZelkReplyLimit = 1024;
constexpr std::size_t kHttpReplyLimit = 10240;

// The answer to a zelk link may put any character between the word and the hash.
constexpr std::string_view kZelkHashLabel = "taskHash";
constexpr std::string_view kHttpHashLabel = "taskHash=";
constexpr std::string_view kAntiLeechAddress = built_in::kErrorAddresses[3];

// Outside peers receive these requests, so their oddities stay: the two spellings of the encodings, a
// "Host:" without its blank and a doubled "Referer: ".
std::string RequestStart(const std::string& target, const char* encodings) {
    return "GET " + target +
           " HTTP/1.1\r\n"
           "Accept: application/vnd.ms-powerpoint, application/msword, */*\r\n"
           "Accept-Language: zh-cn\r\n"
           "Accept-Encoding: " +
           encodings + "\r\nUser-Agent: Vantrel 2.0\r\n";
}
constexpr const char* kRequestEnd = "Connection: Keep-Alive\r\n\r\n";

// The peer may keep the connection open, so its close cannot be waited for.
bool IsWholeReply(std::string_view reply) {
    if (FindTaskHash(reply, kZelkHashLabel)) {
        return true;
    }
    const auto headLength = HttpHeadLength(reply);
    if (!headLength) {
        return false;
    }
    const auto bodyLength = ParseNumber<std::size_t>(FindHttpHeader(reply, "Content-Length").value_or(""));
    return reply.size() - *headLength >= bodyLength.value_or(0);
}

// Nothing when not a byte arrived.
std::optional<std::string> ReceiveReply(const Socket& socket, std::size_t limit) {
    Bytes buffer(limit);
    std::size_t size = 0;
    const auto received = [&] { return AsText(ByteSpan(buffer).first(size)); };
    while (size < limit && !IsWholeReply(received())) {
        const platform::Transfer part = socket.ReceiveWithin(MutableByteSpan(buffer).subspan(size), kTimeout);
        if (!part.Ok()) {
            break;
        }
        size += part.count;
    }
    return size == 0 ? std::nullopt : std::optional<std::string>(received());
}

// The two requests of one HTTP link, and what the second needs to know of the first.
class CHttpRequest {
public:
    enum class Target { Source, LocalPlayer };

    explicit CHttpRequest(const ImportContext& context) : context_(context) {}

    bool ParseUrl(std::string_view address, TaskUrl::Form form) {
        const auto url = ParseTaskUrl(address, form);
        const auto resolved = url ? platform::Resolve(url->server.host) : std::nullopt;
        if (!resolved) {
            return false;
        }
        url_ = *url;
        address_ = *resolved;
        tag_ = CMD5Checksum::GetMD5(url_.taskPath);
        if (form == TaskUrl::Form::Link) {
            referrer_ = address;
        }
        return true;
    }

    // Sends the request for the address last parsed and keeps the reply.
    NetErrorCode Get(Target target) {
        if (!SendGet(target)) {
            return NET_ERR_SEND;
        }
        const auto reply = ReceiveReply(socket_, kHttpReplyLimit);
        socket_.Close();
        if (!reply) {
            return NET_ERR_RECEIVE;
        }
        ParseReply(*reply);
        return NET_OK;
    }

    const std::string& Reply() const { return reply_; }

private:
    bool SendGet(Target target) {
        if (HasLineBreak(serverName_) || HasLineBreak(httpUrl_)) {
            return false;
        }
        const bool local = target == Target::LocalPlayer;
        socket_ = Socket::Tcp();
        return socket_.ConnectWithin({address_, local ? context_.playerHttpPort : url_.server.port},
                                     kTimeout) &&
               socket_.SendAllWithin(AsBytes(local ? PlayerRequest() : SourceRequest()), kTimeout);
    }

    void ParseReply(const std::string& reply) {
        reply_ = reply;
        serverName_ = FindReplyValue(reply, "Server: ").value_or("");
        httpUrl_ = FindReplyValue(reply, "HttpUrl: ").value_or("");
    }

    std::string SignedTarget() const { return url_.taskPath + "/" + url_.name + "?tag=" + tag_; }

    std::string SourceRequest() const {
        std::string request = RequestStart(SignedTarget(), "gzip,deflate");
        request += "Host:" + url_.server.host + ":" + std::to_string(url_.server.port) + "\r\n";
        if (const std::string& source = context_.source; !source.empty()) {
            request += "Referer: " + source + "\r\nZelkServer: unknown\r\nSource: " + source + "\r\n";
        }
        return request + kRequestEnd;
    }

    std::string PlayerRequest() const {
        const std::string save = url_.save.empty() ? "" : "&save=" + url_.save;
        std::string request =
            RequestStart(SignedTarget() + save + "&checksum=" + url_.checksum, "gzip,deflate");
        request += "Host: localhost:" + std::to_string(context_.playerHttpPort) + "\r\n";
        request += "Referer: Referer: " + referrer_ + "?tag=" + tag_ + "\r\n";
        request += "ZelkServer: " + serverName_ + "\r\n";
        if (!context_.source.empty()) {
            request += "HttpUrl: " + httpUrl_ + "\r\nSource: " + context_.source + "\r\n";
        }
        return request + kRequestEnd;
    }

    const ImportContext& context_;
    TaskUrl url_;
    Ipv4Address address_;
    std::string tag_;
    std::string referrer_;
    std::string reply_;
    std::string serverName_;
    std::string httpUrl_;
    Socket socket_;
};

std::string ZelkRequest(const ZelkLink& link, const ImportContext& context) {
    const std::string path = "/" + link.size + "/" + HashToHex(ScrambleLinkHash(link.hash));
    std::string request =
        RequestStart(path + "/" + link.name + "?at=" + CMD5Checksum::GetMD5(path), "gzip, deflate");
    request += "Host: 127.0.0.1:" + std::to_string(context.playerHttpPort) + "\r\n";
    if (!context.source.empty()) {
        request += "Source: " + context.source + "\r\n";
    }
    return request + kRequestEnd;
}

// Leaves `request` aimed at the player.
NetErrorCode AskSource(CHttpRequest& request, std::string_view link, std::string& adAddress) {
    if (!request.ParseUrl(link, TaskUrl::Form::Link)) {
        return NET_ERR_BAD_ARGUMENT;
    }
    if (const NetErrorCode code = request.Get(CHttpRequest::Target::Source); code != NET_OK) {
        return code;
    }
    const std::string& reply = request.Reply();
    if (Contains(reply, kAntiLeechAddress)) {
        return NET_ERR_ANTI_LEECH;
    }
    if (!Contains(reply, "302 Found")) {
        return NET_ERR_FAILED;
    }
    const auto ad = FindReplyValue(reply, "AdUrl: ");
    const auto location = FindReplyValue(reply, "Location: ");
    adAddress = ad.value_or("");
    if (!ad || !location) {
        return NET_ERR_NO_DATA;
    }
    return request.ParseUrl(*location, TaskUrl::Form::Redirect) ? NET_OK : NET_ERR_BAD_ARGUMENT;
}

NetErrorCode AskPlayer(CHttpRequest& request, std::string& hash) {
    if (const NetErrorCode code = request.Get(CHttpRequest::Target::LocalPlayer); code != NET_OK) {
        return code;
    }
    if (const auto found = FindTaskHash(request.Reply(), kHttpHashLabel)) {
        hash = *found;
        return NET_OK;
    }
    return Contains(request.Reply(), "504 Disk not enough") ? NET_ERR_DISK_FULL : NET_ERR_NO_DATA;
}

}  // namespace

ImportResult ImportZelkLink(std::string_view link, const ImportContext& context) {
    const auto parsed = ParseZelkLink(link);
    const Socket socket = parsed ? Socket::Tcp() : Socket();
    if (!socket) {
        return {NET_ERR_FAILED};
    }
    if (!socket.ConnectWithin({platform::kLoopback, context.playerHttpPort}, kTimeout)) {
        return {NET_ERR_CONNECT};
    }
    if (!socket.SendAllWithin(AsBytes(ZelkRequest(*parsed, context)), kTimeout)) {
        return {NET_ERR_SEND};
    }
    const auto reply = ReceiveReply(socket, kZelkReplyLimit);
    if (!reply) {
        return {NET_ERR_RECEIVE};
    }
    const auto hash = FindTaskHash(*reply, kZelkHashLabel);
    return hash ? ImportResult{NET_OK, std::string(*hash)} : ImportResult{NET_ERR_FAILED};
}

ImportResult ImportHttpLink(std::string_view link, const ImportContext& context) {
    CHttpRequest request(context);
    ImportResult result;
    result.code = AskSource(request, link, result.adAddress);
    if (result.code == NET_OK) {
        result.code = AskPlayer(request, result.hash);
    }
    return result;
}

}  // namespace vantrel::netlib

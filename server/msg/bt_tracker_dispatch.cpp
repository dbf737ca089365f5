#include "server/msg/bt_tracker_dispatch.h"

#include "common/text.h"
#include "common/url.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxAnnounceRequestSize = 1023;

enum UdpTrackerAction : std::uint32_t { kConnect = 0, kAnnounce = 1 };
// Between an announce answer's action and its peers: transaction, interval, leechers and seeders.
constexpr std::size_t kAnnounceFieldsSize = 16;

// Drops everything up to and including `mark`.
bool SkipPast(std::string_view& text, std::string_view mark) {
    const std::size_t position = text.find(mark);
    if (position == kNotFound) {
        return false;
    }
    text.remove_prefix(position + mark.size());
    return true;
}

std::optional<ByteSpan> FindPeerList(std::string_view answer) {
    if (!answer.starts_with("HTTP/1.1 200 OK") || answer.find("Content-Length: ") == kNotFound ||
        !SkipPast(answer, "\r\n\r\n") || !SkipPast(answer, "intervali") || !SkipPast(answer, "peers")) {
        return std::nullopt;
    }
    const auto size = ParseNumber<std::uint32_t>(answer.substr(0, answer.find(':')));
    if (!size || !SkipPast(answer, ":") || answer.size() < *size) {
        return std::nullopt;
    }
    return AsBytes(answer.substr(0, *size));
}

}  // namespace

void CBtHttpTrackDispatch::Parse(InboundStream& stream, CDataPool& pool) const {
    if (const auto peers = FindPeerList(AsText(stream.rest))) {
        pool.PushNotice(RecordOf(stream), PEER_TRACKER_PEERS, *peers);
    }
}

void CBtHttpTrackDispatch::OnConnected(const InboundStream& stream, CDataPool& pool) const {
    PushFlagNotice(stream, pool, PEER_HTTP_TRACKER_UP);
}

std::optional<WireBytes> CBtHttpTrackDispatch::Frame(Endpoint remote, ByteSpan head, ByteSpan body) const {
    const Bytes message = ByteBuffer().Append(head).Append(body).Release();
    WireReader in(message);
    const std::string hash = UrlEncode(AsText(in.Take(InfoHash::kSize)));
    const std::string peerId = UrlEncode(AsText(in.Take(sizeof(PeerId))));
    const std::string path(in.CString());
    const std::string request = Format(
        "GET %s?info_hash=%s&peer_id=%s&port=%d&natmapped=1&uploaded=0&downloaded=0&left=1024&numwant=200"
        "&compact=1&no_peer_id=1&event=started HTTP/1.1\r\nHost: %s\r\nConnection: close\r\nAccept: */*\r\n"
        "Accept-Encoding: gzip\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1;)\r\n"
        "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n",
        path.c_str(), hash.c_str(), peerId.c_str(), kPeerPort, remote.address.ToString().c_str());
    if (!in.Ok() || request.size() > kMaxAnnounceRequestSize) {
        return std::nullopt;
    }
    return WireBytes{ToBytes(AsBytes(request))};
}

void CBtUdpTrackDispatch::Parse(InboundStream& stream, CDataPool& pool) const {
    const ByteSpan datagram = stream.Take(stream.rest.size());
    WireReader in(datagram);
    const std::uint32_t action = in.U32();
    if (in.Ok() && action == kConnect) {
        pool.PushNotice(RecordOf(stream), PEER_UDP_TRACKER_CONNECT, datagram);
    }
    in.Skip(kAnnounceFieldsSize);
    if (in.Ok() && action == kAnnounce) {
        pool.PushNotice(RecordOf(stream), PEER_TRACKER_PEERS, in.TakeRest());
    }
}

void CBtUdpTrackDispatch::OnConnected(const InboundStream& stream, CDataPool& pool) const {
    PushFlagNotice(stream, pool, PEER_UDP_TRACKER_UP);
}

std::optional<WireBytes> CBtUdpTrackDispatch::Frame(Endpoint, ByteSpan head, ByteSpan body) const {
    return WireBytes{ToBytes(head), body};
}

}  // namespace vantrel

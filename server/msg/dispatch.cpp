#include "server/msg/dispatch.h"

#include <algorithm>

#include "common/text.h"
#include "common/wire.h"
#include "server/msg/bt_tracker_dispatch.h"

namespace vantrel {
namespace {

constexpr std::string_view kAnyProtocolText = "protocol";
constexpr std::size_t kMaxTarvoEnvelopeSize = 20480;
constexpr std::size_t kLeastFrameEnvelopeSize = kEnvelopeOverhead + kFrameLengthSize;

constexpr std::string_view kTunnelMethod = "POST ";
constexpr std::int64_t kMaxTunnelContentLength = 133120;

// Unparsed bytes are searched again at every read. Without this bound a peer that dribbles in a long
// text would cost time that grows with its square.
constexpr std::size_t kMaxSearchedText = kMaxOpeningSize;

// A zero byte ends the text.
std::string_view LeadingText(ByteSpan bytes) {
    const std::string_view text = AsText(bytes).substr(0, kMaxSearchedText);
    return text.substr(0, text.find('\0'));
}

bool HasText(ByteSpan bytes, std::string_view wanted) {
    return LeadingText(bytes).find(wanted) != kNotFound;
}

bool StartsLikeHandshake(ByteSpan bytes, std::string_view protocol) {
    return !bytes.empty() && bytes[0] == kHandshakeMark && HasText(bytes, protocol);
}

bool StartsLikeTarvoHandshake(ByteSpan bytes) {
    return bytes.size() >= kTarvoHandshakeSize && HasText(bytes.subspan(kFrameHeadSize), kTarvoProtocolText);
}

struct TunnelHead {
    std::size_t size;
    std::int64_t contentLength;
};

std::optional<TunnelHead> FindTunnelHead(ByteSpan bytes) {
    constexpr std::string_view kBlankLine = "\r\n\r\n";
    constexpr std::string_view kLengthHeader = "Content-Length: ";
    if (!AsText(bytes).starts_with(kTunnelMethod)) {
        return std::nullopt;
    }
    const std::string_view text = LeadingText(bytes);
    const std::size_t end = text.find(kBlankLine);
    const std::size_t header = text.find(kLengthHeader);
    if (end == kNotFound || header > end) {
        return std::nullopt;
    }
    return TunnelHead{end + kBlankLine.size(), LeadingNumber(text.substr(header + kLengthHeader.size()))};
}

bool StartsLikeTunnel(ByteSpan bytes) {
    const auto head = FindTunnelHead(bytes);
    return head && head->contentLength != 0;
}

// A copy of the handshake that `received` starts with in an envelope, or else nothing.
Bytes PeekEnvelopedHandshake(ByteSpan received, std::size_t handshakeSize) {
    const auto envelope = FindHandshakeEnvelope(received, handshakeSize);
    if (!envelope) {
        return {};
    }
    Bytes copy = ToBytes(received.first(envelope->size));
    UnwrapEnvelope(copy, *envelope);
    return ToBytes(ByteSpan(copy).subspan(envelope->MessageOffset()));
}

// The steps that the parsers of the peer families are made of. Each gives false when parsing has to stop.
class PeerDispatch : public CDispatch {
protected:
    bool TakeHandshake(InboundStream& stream, CDataPool& pool, std::string_view protocol) const {
        if (stream.rest.size() < kHandshakeSize || !StartsLikeHandshake(stream.rest, protocol)) {
            return false;
        }
        pool.Push(RecordOf(stream, stream.Take(kHandshakeSize)));
        stream.handshakeTaken = true;
        return true;
    }

    // The announced length is not judged: it may be the seed of an envelope that cannot be
    // recognised yet. What a connection may hold back is bounded by its reassembly entry.
    bool TakeFrame(InboundStream& stream, CDataPool& pool) const {
        const std::uint64_t size = std::uint64_t{WireReader(stream.rest).U32()} + kFrameLengthSize;
        if (stream.rest.size() < kFrameHeadSize || stream.rest.size() < size) {
            return false;
        }
        pool.Push(RecordOf(stream, stream.Take(size)));
        return true;
    }
};

class CBtDispatch final : public PeerDispatch {
public:
    void Parse(InboundStream& stream, CDataPool& pool) const override {
        if (!stream.handshakeTaken && !TakeHandshake(stream, pool, kAnyProtocolText)) {
            return;
        }
        while (TakeFrame(stream, pool)) {
        }
    }

    std::optional<WireBytes> Frame(Endpoint, ByteSpan head, ByteSpan body) const override {
        return WireBytes{ToBytes(head), body};
    }
};

// A message without an envelope is accepted too. A long frame looks like that when its envelope was
// opened at an earlier read.
class EnvelopeDispatch : public PeerDispatch {
public:
    std::optional<WireBytes> Frame(Endpoint, ByteSpan head, ByteSpan body) const override {
        return WrapEnvelope(head, body);
    }

protected:
    static bool OpenHandshake(InboundStream& stream, std::size_t handshakeSize) {
        if (stream.rest.size() < kEnvelopeOverhead + handshakeSize) {
            return false;
        }
        const auto envelope = FindHandshakeEnvelope(stream.rest, handshakeSize);
        return !envelope || Open(stream, *envelope, envelope->padSize <= kMaxPadSize);
    }

    static bool OpenFrame(InboundStream& stream, std::size_t maxEnvelopeSize) {
        if (stream.rest.size() < kLeastFrameEnvelopeSize) {
            return false;
        }
        const auto envelope = FindFrameEnvelope(stream.rest);
        return !envelope || Open(stream, *envelope, envelope->size <= maxEnvelopeSize);
    }

private:
    static bool Open(InboundStream& stream, const ScrambledEnvelope& envelope, bool acceptable) {
        stream.broken = !acceptable;
        if (!acceptable || !UnwrapEnvelope(stream.rest, envelope)) {
            return false;
        }
        stream.Take(envelope.MessageOffset());
        return true;
    }
};

class CZelkDispatch final : public EnvelopeDispatch {
public:
    void Parse(InboundStream& stream, CDataPool& pool) const override {
        if (!stream.handshakeTaken &&
            !(OpenHandshake(stream, kHandshakeSize) && TakeHandshake(stream, pool, kOwnProtocolText))) {
            return;
        }
        while (OpenFrame(stream, kMaxFrameSize) && TakeFrame(stream, pool)) {
        }
    }
};

class CTarvoDispatch final : public EnvelopeDispatch {
public:
    void Parse(InboundStream& stream, CDataPool& pool) const override {
        if (!stream.handshakeTaken) {
            if (!OpenHandshake(stream, kTarvoHandshakeSize) || !StartsLikeTarvoHandshake(stream.rest)) {
                return;
            }
            pool.Push(RecordOf(stream, stream.Take(kTarvoHandshakeSize)));
            stream.handshakeTaken = true;
        }
        while (!EndsInsideScrambledWord(stream.rest) && OpenFrame(stream, kMaxTarvoEnvelopeSize) &&
               TakeFrame(stream, pool)) {
        }
    }

private:
    WireFamily Family() const override { return WIRE_TARVO; }

    static bool EndsInsideScrambledWord(ByteSpan bytes) {
        return bytes.size() < kScrambledSize && bytes.size() % sizeof(std::uint32_t) != 0;
    }
};

// Both sides send requests and nobody responds. Content-Length is there for the proxies on the way:
// the frames delimit themselves.
class CZelkHttpDispatch final : public PeerDispatch {
public:
    void Parse(InboundStream& stream, CDataPool& pool) const override {
        while (SkipHead(stream) && (stream.handshakeTaken ? TakeFrame(stream, pool)
                                                          : TakeHandshake(stream, pool, kOwnProtocolText))) {
        }
    }

    std::optional<WireBytes> Frame(Endpoint remote, ByteSpan head, ByteSpan body) const override {
        const std::string request = Format(
            "POST /service HTTP/1.1\r\nAccept: */*\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n"
            "Content-Length: %zu\r\nHost: %s\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1;)\r\n\r\n",
            head.size() + body.size(), remote.ToString().c_str());
        return WireBytes{ByteBuffer(request.size() + head.size()).AppendText(request).Append(head).Release(),
                         body};
    }

private:
    static bool SkipHead(InboundStream& stream) {
        if (!AsText(stream.rest).starts_with(kTunnelMethod)) {
            return true;
        }
        const auto head = FindTunnelHead(stream.rest);
        if (!head) {
            return false;
        }
        stream.broken = head->contentLength < 0 || head->contentLength > kMaxTunnelContentLength;
        if (stream.broken || head->size == stream.rest.size()) {
            return false;
        }
        stream.Take(head->size);
        return true;
    }
};

template <typename Dispatcher>
const CDispatch& TheOne() {
    static const Dispatcher dispatcher;
    return dispatcher;
}

}  // namespace

void CDataPool::PushNotice(DataPoolRecord record, PeerMsgId id, ByteSpan payload) {
    record.data = notices_.emplace_back(StartFrame(id, payload.size()).Append(payload).Release());
    record.notice = true;
    Push(record);
}

void CDataPool::Clear() {
    records_.clear();
    notices_.clear();
}

void CDispatch::OnConnected(const InboundStream& stream, CDataPool& pool) const {
    PushFlagNotice(stream, pool, PEER_CONNECTED);
}

void CDispatch::OnClosed(const InboundStream& stream, CDataPool& pool) const {
    PushFlagNotice(stream, pool, PEER_CLOSED);
}

std::optional<WireBytes> CDispatch::Frame(Endpoint, ByteSpan, ByteSpan) const {
    return std::nullopt;
}

DataPoolRecord CDispatch::RecordOf(const InboundStream& stream, ByteSpan message) const {
    return {.key = stream.key, .data = message, .transport = stream.transport, .wire = Family()};
}

void CDispatch::PushFlagNotice(const InboundStream& stream, CDataPool& pool, PeerMsgId id) const {
    const std::byte flag{stream.handshakeTaken};
    pool.PushNotice(RecordOf(stream), id, {&flag, 1});
}

const CDispatch& GetDispatcher(DispatcherKind kind) {
    switch (kind) {
        case DISPATCH_ZELK_HTTP:
            return TheOne<CZelkHttpDispatch>();
        case DISPATCH_ZELK:
            return TheOne<CZelkDispatch>();
        case DISPATCH_BT:
            return TheOne<CBtDispatch>();
        case DISPATCH_TARVO:
            return TheOne<CTarvoDispatch>();
        case DISPATCH_BT_HTTP_TRACKER:
            return TheOne<CBtHttpTrackDispatch>();
        case DISPATCH_BT_UDP_TRACKER:
            return TheOne<CBtUdpTrackDispatch>();
        case DISPATCH_NONE:
            break;
    }
    return TheOne<CDispatch>();
}

DispatcherKind ClassifyConnection(ByteSpan received, bool reliableUdp) {
    if (!reliableUdp) {
        if (StartsLikeTunnel(received)) {
            return DISPATCH_ZELK_HTTP;
        }
        if (StartsLikeTarvoHandshake(PeekEnvelopedHandshake(received, kTarvoHandshakeSize))) {
            return DISPATCH_TARVO;
        }
        if (StartsLikeHandshake(PeekEnvelopedHandshake(received, kHandshakeSize), kAnyProtocolText)) {
            return DISPATCH_ZELK;
        }
    }
    return StartsLikeHandshake(received, kAnyProtocolText) ? DISPATCH_BT : DISPATCH_NONE;
}

DispatcherKind ReclassifyConnection(ByteSpan unparsed) {
    if (StartsLikeTunnel(unparsed)) {
        return DISPATCH_ZELK_HTTP;
    }
    return FindFrameEnvelope(unparsed) ? DISPATCH_ZELK : DISPATCH_BT;
}

}  // namespace vantrel

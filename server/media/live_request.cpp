#include "server/media/live_request.h"

#include "common/wire.h"

namespace vantrel {
namespace {

constexpr std::string_view kGet = "GET /";

// The hash in a request is raw bytes, so these searches must not step by character.
bool Holds(std::string_view text, std::string_view wanted) {
    return text.find(wanted) != std::string_view::npos;
}

}  // namespace

LiveRequest LiveRequestReader::Feed(std::string_view received) {
    // A request is text, and ends at a zero byte.
    received = received.substr(0, received.find('\0'));
    LiveRequest request{.options = partial_.empty() && Holds(received, "OPTIONS ")};

    const std::string text = std::exchange(partial_, {}) + std::string(received);
    if (text.size() > kMaxLiveRequest || !Holds(text, kGet)) {
        return request;
    }
    if (!Holds(text, "\r\n\r\n")) {
        partial_ = text;
        return request;
    }
    WireReader in(AsBytes(text));
    in.Skip(text.find(kGet) + kGet.size());
    if (const InfoHash hash = in.Hash(); in.Ok()) {
        request.channel = hash;
    }
    return request;
}

}  // namespace vantrel

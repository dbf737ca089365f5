// The input is a web server's reply to the HTTP agent, behind one byte for the kind of request and one
// for the size of the reads. The same text is also taken for a browser's request and for a URL.
#include <cstdlib>

#include "common/wire.h"
#include "server/msg/agent_request.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kRangeLength = 100;
    WireReader in(std::as_bytes(std::span(data, size)));
    // Without a path, the two kinds that write a file fail at their first body byte.
    CAgentInfo request({.kind = static_cast<AgentRequestKind>(1 + in.U8() % 4),
                        .range = {.length = kRangeLength},
                        .linkKey = RequestKey()});
    const std::size_t readSize = 1 + 4 * std::size_t{in.U8()};

    const std::string_view text = AsText(WireReader(in).TakeRest());
    const HostResolver resolve = [](std::string_view) { return platform::kLoopback; };
    ParseHostHeader(text, resolve);
    ParseHttpUrl(text, resolve);
    ToOriginForm(text);

    while (in.Remaining() > 0) {
        for (const AgentNotice& notice :
             request.OnData(in.Take(std::min(readSize, in.Remaining()))).notices) {
            const auto* range = std::get_if<AgentRangeNotice>(&notice);
            if (range != nullptr && range->data.size() > kRangeLength) {
                std::abort();
            }
        }
    }
    request.OnEnd();
    return 0;
}

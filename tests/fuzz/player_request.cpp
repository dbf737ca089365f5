// The input is a request to the player port, put to a task with and without its flags.
#include "server/media/player_request.h"

#include <cstdlib>

#include "server/media/player_routes.h"
#include "server/util/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text = AsText(std::as_bytes(std::span(data, size)));
    IsPlayerRequestUnfinished(text);
    FindFixedDocument(RequestTarget(text));
    ParseMediaRequest(text);

    const auto request = ParsePlayerRequest(text);
    if (!request) {
        return 0;
    }
    Settings().htpLimit = 255;
    DomainRules rules;
    for (const int flags : {0, 1, 2}) {
        const PlayerTask task{
            .antiLeech = flags == 1, .antiDownload = flags == 2, .readMetafile = [] { return Bytes(); }};
        const std::string reply = HandlePlayerRequest(*request, {.task = task, .domainRules = rules}).reply;
        // Nothing in a request may end the head early.
        if (reply.find("\r\n\r\n") + 4 != reply.size()) {
            std::abort();
        }
    }
    return 0;
}

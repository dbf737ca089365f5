// Pasted links, and the replies that Lintrove gets when it imports one.

#include <cstdlib>

#include "common/bytes.h"
#include "netlib/links/link_text.h"
#include "netlib/links/rezo.h"

namespace vantrel::netlib {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(std::as_bytes(std::span(data, size)));
    ClassifyLink(text);
    ParseZelkLink(text);
    FindTaskHash(text, "taskHash");
    ParseTaskUrl(FindReplyValue(text, "Location: ").value_or(text), TaskUrl::Form::Redirect);

    const std::string httpLink = RezoToHttpLink(text, kDefaultRezoKey).value_or(std::string(text));
    const auto url = ParseTaskUrl(httpLink, TaskUrl::Form::Link);
    if (url && HasLineBreak(url->server.host + url->taskPath + url->name)) {
        std::abort();
    }
    const std::string body = EncodeRezo(text, kDefaultRezoKey);
    if (!body.empty() && DecodeRezo(body, kDefaultRezoKey) != text) {
        std::abort();
    }
    return 0;
}

}  // namespace vantrel::netlib

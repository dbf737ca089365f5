// The input is the body of a reply from the link server.
#include "server/msg/link_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::ParseLinkReply(vantrel::AsText(std::as_bytes(std::span(data, size))));
    return 0;
}

// What HTTP and FTP servers send to Lintrove's downloader, and their addresses.

#include <cstdlib>

#include "common/http_head.h"
#include "netlib/links/ftp_reply.h"
#include "netlib/links/http_reply.h"
#include "netlib/links/link_text.h"

namespace vantrel::netlib {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(std::as_bytes(std::span(data, size)));

    const std::size_t headLength = HttpHeadLength(text).value_or(0);
    const DownloadHead head = ParseDownloadHead(text.substr(0, headLength));
    if (head.end > head.fileSize || head.start > head.end.value_or(0) ||
        HasLineBreak(head.location.hostText + head.location.path)) {
        std::abort();
    }
    ChunkDecoder().Feed(AsBytes(text.substr(headLength)));

    for (const FtpReply& reply : FtpReplyReader().Feed(text).value_or(std::vector<FtpReply>())) {
        ParsePassiveEndpoint(reply.text);
    }
    ParseFtpAddress(text, kDefaultAnonymousPassword);
    return 0;
}

}  // namespace vantrel::netlib

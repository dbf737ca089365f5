// What the downloader needs to understand of an HTTP server: its address, the head of its reply and a
// chunked body. Each object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/url.h"

namespace vantrel::netlib {

struct HttpAddress {
    HostAndPort server;
    std::string hostText;  // as it stands in the address
    std::string path;      // from its '/' on; empty when the address has none
};
// The scheme must be in lower case.
std::optional<HttpAddress> ParseHttpAddress(std::string_view address);

struct DownloadHead {
    enum class Kind {
        Whole,      // the body is the file from its start
        Part,       // the body is [start, end) of the file
        Redirect,   // to `location`
        EmptyFile,  // these two may go away when the server is asked again
        Unusable,
        Malformed,  // a value that cannot be trusted
    };

    Kind kind = Kind::Malformed;
    HttpAddress location;
    bool chunked = false;
    std::uint32_t start = 0;
    // Both are missing for a whole file of no stated length.
    std::optional<std::uint32_t> end;
    std::optional<std::uint32_t> fileSize;
};
DownloadHead ParseDownloadHead(std::string_view head);

class ChunkDecoder {
public:
    // The content among these next bytes of the body; nothing when the framing is broken.
    std::optional<Bytes> Feed(ByteSpan input);
    // The last chunk was announced. What follows it is passed over.
    bool Ended() const { return stage_ == Stage::Ended; }

private:
    enum class Stage { SizeLine, Content, ContentEnd, Ended };

    bool EndLine();

    Stage stage_ = Stage::SizeLine;
    std::string line_;
    std::uint32_t contentLeft_ = 0;
};

}  // namespace vantrel::netlib

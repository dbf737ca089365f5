#include "netlib/links/http_reply.h"

#include <algorithm>

#include "common/http_head.h"
#include "common/text.h"
#include "netlib/links/download_file.h"
#include "netlib/links/link_text.h"

namespace vantrel::netlib {
namespace {

using Kind = DownloadHead::Kind;

constexpr std::size_t kMaxAddressSize = 1023;
constexpr std::size_t kMaxChunkLineSize = 1024;

std::optional<std::uint32_t> ParseOffset(std::string_view text) {
    const auto value = ParseNumber<std::uint32_t>(Trim(text));
    return value <= kMaxDownloadSize ? value : std::nullopt;
}

bool IsChunked(std::string_view head) {
    return EndsWithNoCase(FindHttpHeader(head, "Transfer-Encoding").value_or(""), "chunked");
}

DownloadHead ParseRedirect(std::string_view head) {
    const auto location = ParseHttpAddress(FindHttpHeader(head, "Location").value_or(""));
    return location ? DownloadHead{.kind = Kind::Redirect, .location = *location} : DownloadHead{};
}

DownloadHead ParseWhole(std::string_view head) {
    const bool chunked = IsChunked(head);
    const auto lengthText = FindHttpHeader(head, "Content-Length");
    if (chunked || !lengthText) {
        return {.kind = Kind::Whole, .chunked = chunked};
    }
    const auto length = ParseOffset(*lengthText);
    if (!length) {
        return {};
    }
    return {.kind = *length == 0 ? Kind::EmptyFile : Kind::Whole, .end = length, .fileSize = length};
}

// "Content-Range: bytes <first>-<last>/<size>"
DownloadHead ParsePart(std::string_view head) {
    const auto range = FindHttpHeader(head, "Content-Range");
    if (!range) {
        return {.kind = Kind::Unusable};
    }
    const TextHalves unit = SplitAtFirst(*range, ' ');
    const TextHalves firstText = SplitAtFirst(unit.after, '-');
    const TextHalves lastText = SplitAtFirst(firstText.after, '/');
    const auto first = ParseOffset(firstText.before);
    const auto last = ParseOffset(lastText.before);
    const auto size = ParseOffset(lastText.after);
    if (!EqualsNoCase(unit.before, "bytes") || !first || !last || !size || *first > *last || *last >= *size) {
        return {};
    }
    return {
        .kind = Kind::Part, .chunked = IsChunked(head), .start = *first, .end = *last + 1, .fileSize = size};
}

}  // namespace

std::optional<HttpAddress> ParseHttpAddress(std::string_view address) {
    if (!address.starts_with(kHttpScheme) || address.size() > kMaxAddressSize || HasLineBreak(address) ||
        address.find('\0') != kNotFound) {
        return std::nullopt;
    }
    address.remove_prefix(kHttpScheme.size());
    const std::string_view hostText = SplitAtFirst(address, '/').before;
    const auto server = ParseHostAndPort(hostText);
    if (!server) {
        return std::nullopt;
    }
    return HttpAddress{*server, std::string(hostText), std::string(address.substr(hostText.size()))};
}

DownloadHead ParseDownloadHead(std::string_view head) {
    switch (ParseHttpStatus(head).value_or(0)) {
        case 200:
            return ParseWhole(head);
        case 206:
            return ParsePart(head);
        case 301:
        case 302:
        case 303:
            return ParseRedirect(head);
        default:
            return {.kind = Kind::Unusable};
    }
}

std::optional<Bytes> ChunkDecoder::Feed(ByteSpan input) {
    Bytes content;
    while (!input.empty() && !Ended()) {
        if (stage_ == Stage::Content) {
            const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(contentLeft_, input.size()));
            AppendBytes(content, input.first(count));
            input = input.subspan(count);
            contentLeft_ -= count;
            stage_ = contentLeft_ == 0 ? Stage::ContentEnd : Stage::Content;
            continue;
        }
        line_ += static_cast<char>(input.front());
        input = input.subspan(1);
        if (line_.size() > kMaxChunkLineSize || (line_.back() == '\n' && !EndLine())) {
            return std::nullopt;
        }
    }
    return content;
}

bool ChunkDecoder::EndLine() {
    const std::string line = std::exchange(line_, {});
    if (stage_ == Stage::ContentEnd) {
        stage_ = Stage::SizeLine;
        return Trim(line).empty();
    }
    const auto size = ParseNumber<std::uint32_t>(Trim(SplitAtFirst(line, ';').before), 16);
    if (!size) {
        return false;
    }
    contentLeft_ = *size;
    stage_ = *size == 0 ? Stage::Ended : Stage::Content;
    return true;
}

}  // namespace vantrel::netlib

#include "common/http_head.h"

#include "common/text.h"

namespace vantrel {

std::optional<std::size_t> HttpHeadLength(std::string_view received) {
    constexpr std::string_view kEnd = "\r\n\r\n";
    const std::size_t end = received.find(kEnd);
    return end == kNotFound ? std::nullopt : std::optional(end + kEnd.size());
}

std::optional<std::string_view> FindHttpHeader(std::string_view head, std::string_view name) {
    std::string_view rest = head.substr(0, head.rfind('\n') + 1);
    SplitLine(rest);
    for (std::string_view line = SplitLine(rest); !Trim(line).empty(); line = SplitLine(rest)) {
        const TextHalves header = SplitAtFirst(line, ':');
        if (header.found && EqualsNoCase(header.before, name)) {
            return Trim(header.after);
        }
    }
    return std::nullopt;
}

std::optional<int> ParseHttpStatus(std::string_view head) {
    const TextHalves line = SplitAtFirst(Trim(SplitLine(head)), ' ');
    const std::string_view code = SplitAtFirst(Trim(line.after), ' ').before;
    if (!StartsWithNoCase(line.before, "HTTP/") || code.size() != 3 || code.front() == '-') {
        return std::nullopt;
    }
    return ParseNumber<int>(code);
}

}  // namespace vantrel

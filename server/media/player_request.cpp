#include "server/media/player_request.h"

#include <array>

#include "common/http_head.h"
#include "common/link_code.h"
#include "common/md5.h"
#include "common/sha1.h"
#include "common/text.h"
#include "common/wire.h"

namespace vantrel {
namespace {

constexpr std::string_view kMethod = "GET ";
constexpr std::size_t kMaxTargetSize = 1023;
constexpr std::array<std::string_view, 7> kMediaExtensions{".flv", ".m4v", ".hlv", ".f4v",
                                                           ".mp4", ".wma", ".mp3"};

// What follows the first of the openings that the text holds.
std::optional<std::string_view> After(std::string_view text,
                                      std::initializer_list<std::string_view> openings) {
    for (const std::string_view opening : openings) {
        if (const std::size_t position = text.find(opening); position != kNotFound) {
            return text.substr(position + opening.size());
        }
    }
    return std::nullopt;
}

bool IsMd5Of(std::string_view value, std::string_view text) {
    return EqualsNoCase(value, CMD5Checksum::GetMD5(text));
}

// The query starts after the '?' at `queryMark`. A tag signs the size and the hash, which end at
// `hashEnd`; a checksum signs all that precedes it.
bool ReadQuery(PlayerRequest& request, std::size_t hashEnd, std::size_t queryMark) {
    std::size_t separator = queryMark;
    for (const std::string_view pair : Split(request.target.substr(queryMark + 1), '&')) {
        const auto [key, value, found] = SplitAtFirst(pair, '=');
        if (!found) {
            return false;
        }
        if (key == "tag" || key == "at") {
            request.isSigned |= IsMd5Of(value, request.target.substr(0, hashEnd));
        } else if (key == "checksum") {
            request.isSigned |= IsMd5Of(value, request.target.substr(0, separator));
        } else if (key == "keycode") {
            request.keycode = value;
        } else if (key == "request" && value == "torrent") {
            request.wantsMetafile = true;
        }
        separator += 1 + pair.size();
    }
    return true;
}

bool ReadTarget(PlayerRequest& request) {
    const std::string_view target = request.target;
    // The target is repeated in a redirect, where a line break would start a header of its own.
    if (!target.starts_with('/') || target.find_first_of("\r\n") != kNotFound) {
        return false;
    }
    const auto [size, rest, hasHash] = SplitAtFirst(target.substr(1), '/');
    const auto [digits, name, hasName] = SplitAtFirst(rest, '/');
    const std::size_t queryMark = name.rfind('?');
    if (digits.size() != InfoHash::kHexSize || name.empty() || queryMark == 0) {
        return false;
    }
    request.size = LeadingNumber(size);
    if (const auto scrambled = HexToHash(digits)) {
        request.hash = UnscrambleLinkHash(*scrambled);
    }
    const std::size_t nameStart = target.size() - name.size();
    return queryMark == kNotFound || ReadQuery(request, nameStart - 1, nameStart + queryMark);
}

std::optional<std::string_view> MediaFileName(std::string_view target) {
    for (const std::string_view extension : kMediaExtensions) {
        if (const std::size_t position = target.find(extension); position != kNotFound) {
            const std::string_view path = target.substr(0, position + extension.size());
            return Contains(path, "?") ? std::nullopt : std::optional(path.substr(path.rfind('/') + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsPlayerRequestUnfinished(std::string_view received) {
    const bool mayBeRequest = received.starts_with(kMethod) || kMethod.starts_with(received);
    return mayBeRequest && received.size() < kMaxPlayerRequestSize && !HttpHeadLength(received);
}

std::string_view RequestTarget(std::string_view request) {
    if (!request.starts_with(kMethod)) {
        return {};
    }
    request.remove_prefix(kMethod.size());
    const std::size_t length = request.find(" HTTP/1.");
    return length <= kMaxTargetSize ? request.substr(0, length) : std::string_view();
}

std::optional<PlayerRequest> ParsePlayerRequest(std::string_view request) {
    PlayerRequest result{
        .target = RequestTarget(request),
        .mentionsProduct = request.find("ZELK") != kNotFound,
        .userAgent = After(request, {"User-Agent: "}),
    };
    if (!ReadTarget(result)) {
        return std::nullopt;
    }
    if (const auto referer = After(request, {"Referer: http://", "Referer: https://"})) {
        result.refererHost = referer->substr(0, referer->find_first_of("/:?\r\n"));
    }
    if (const auto range = After(request, {"Range: bytes=", "Range:bytes="})) {
        result.rangeStart = LeadingNumber(*range);
    }
    return result;
}

std::optional<MediaRequest> ParseMediaRequest(std::string_view request) {
    const std::string_view target = RequestTarget(request);
    const auto fileName = MediaFileName(target);
    if (!fileName) {
        return std::nullopt;
    }
    MediaRequest result{
        .url = target.substr(0, target.find("?start=0")),
        .bypassesTasks = request.find("App.Dispatch.response") != kNotFound,
    };
    const std::string_view offset = After(result.url, {"start=", "tflvbegin="}).value_or("");
    result.offset = static_cast<std::uint32_t>(LeadingNumber(offset));

    ByteBuffer keyed;
    keyed.AppendText(*fileName);
    if (result.offset != 0) {
        keyed.AppendU32Le(result.offset);
    }
    result.key.bytes = Sha1(keyed.View());
    return result;
}

}  // namespace vantrel

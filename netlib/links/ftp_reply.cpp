#include "netlib/links/ftp_reply.h"

#include <array>
#include <utility>

#include "common/text.h"
#include "netlib/links/link_text.h"

namespace vantrel::netlib {
namespace {

constexpr std::uint16_t kFtpPort = 21;
constexpr std::size_t kCodeSize = 3;
constexpr std::size_t kMaxLineSize = 8192;

}  // namespace

std::optional<FtpAddress> ParseFtpAddress(std::string_view address, std::string_view anonymousPassword) {
    if (!address.starts_with(kFtpScheme) || HasLineBreak(address) || HasLineBreak(anonymousPassword)) {
        return std::nullopt;
    }
    auto [authority, path, hasPath] = SplitAtFirst(address.substr(kFtpScheme.size()), '/');
    TextHalves login{.before = "anonymous", .after = anonymousPassword};
    if (const std::size_t at = FindLastChar(authority, '@'); at != kNotFound) {
        login = SplitAtFirst(authority.substr(0, at), ':');
        authority.remove_prefix(at + 1);
    }
    const auto server = ParseHostAndPort(authority, kFtpPort);
    if (!server || !hasPath) {
        return std::nullopt;
    }
    return FtpAddress{*server, std::string(login.before), std::string(login.after), "/" + std::string(path)};
}

std::optional<std::vector<FtpReply>> FtpReplyReader::Feed(std::string_view input) {
    std::vector<FtpReply> replies;
    for (const char c : input) {
        if (line_.size() > kMaxLineSize) {
            return std::nullopt;
        }
        if (c != '\n') {
            line_ += c;
        } else if (auto reply = EndLine()) {
            replies.push_back(std::move(*reply));
        }
    }
    return replies;
}

std::optional<FtpReply> FtpReplyReader::EndLine() {
    const std::string line = std::exchange(line_, {});
    const auto code = ParseNumber<int>(std::string_view(line).substr(0, kCodeSize));
    if (line.size() < kCodeSize || !code || (openCode_ && code != openCode_)) {
        return std::nullopt;
    }
    const std::string_view text = std::string_view(line).substr(kCodeSize);
    if (text.starts_with('-')) {
        openCode_ = code;
        return std::nullopt;
    }
    openCode_.reset();
    return FtpReply{*code, std::string(Trim(text))};
}

std::optional<Endpoint> ParsePassiveEndpoint(std::string_view text) {
    const auto fields = Split(SplitAtFirst(SplitAtFirst(text, '(').after, ')').before, ',');
    std::array<std::uint8_t, 6> n{};
    if (fields.size() != n.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < n.size(); ++i) {
        const auto number = ParseNumber<std::uint8_t>(Trim(fields[i]));
        if (!number) {
            return std::nullopt;
        }
        n[i] = *number;
    }
    return Endpoint{{n[0], n[1], n[2], n[3]}, static_cast<std::uint16_t>(n[4] << 8 | n[5])};
}

}  // namespace vantrel::netlib

// What the downloader needs to understand of an FTP server: its address and its replies. Each object
// belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/url.h"
#include "platform/address.h"

namespace vantrel::netlib {

inline constexpr std::string_view kDefaultAnonymousPassword = "Hycdsp@";

// "ftp://[<user>:<password>@]<host>[:<port>]/<path>"
struct FtpAddress {
    HostAndPort server;
    std::string user;
    std::string password;
    std::string path;  // with its '/'
};
// The scheme must be in lower case.
std::optional<FtpAddress> ParseFtpAddress(std::string_view address, std::string_view anonymousPassword);

struct FtpReply {
    int code = 0;
    std::string text;  // of its last line, after the code
};

class FtpReplyReader {
public:
    // The replies that these next bytes complete; nothing when a line is longer than any server's.
    std::optional<std::vector<FtpReply>> Feed(std::string_view input);

private:
    std::optional<FtpReply> EndLine();

    std::string line_;
    // The code of a reply of several lines while it lasts.
    std::optional<int> openCode_;
};

// The text of a 227 reply: "Entering Passive Mode (a,b,c,d,high,low)".
std::optional<Endpoint> ParsePassiveEndpoint(std::string_view text);

}  // namespace vantrel::netlib

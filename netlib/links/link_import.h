// Asks the player on this machine to make a task of a link. Each call blocks on connections of its own,
// so any thread may make it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netlib/error_code.h"

namespace vantrel::netlib {

struct ImportContext {
    std::uint16_t playerHttpPort = 0;
    // Empty when the host has set none.
    std::string source;
};

struct ImportResult {
    NetErrorCode code = NET_OK;
    // 40 characters on success.
    std::string hash;
    // Known as soon as the link's server has answered, even if the player then fails.
    std::string adAddress;
};

ImportResult ImportZelkLink(std::string_view link, const ImportContext& context);

// The link's server is asked first, and answers with a signed redirect to the player.
ImportResult ImportHttpLink(std::string_view link, const ImportContext& context);

}  // namespace vantrel::netlib

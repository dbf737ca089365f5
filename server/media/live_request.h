// Reads what a player sends to the live port. One reader belongs to one connection and one thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/info_hash.h"

namespace vantrel {

// The longest request, and the most that is read at a time.
inline constexpr std::size_t kMaxLiveRequest = 1023;

struct LiveRequest {
    std::optional<InfoHash> channel;
    // The player probes with OPTIONS, which is not implemented.
    bool options = false;
};

class LiveRequestReader {
public:
    // Takes one read. A request that grows too long is forgotten.
    LiveRequest Feed(std::string_view received);

private:
    std::string partial_;
};

}  // namespace vantrel

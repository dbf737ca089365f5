// What the HTTP agent tells the hub. A notice is a value that belongs to whoever popped it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "server/util/conn_key.h"

namespace vantrel {

// Names one request of the agent, and the web source that it fetches.
using RequestKey = InfoHash;

// A notice whose texts or data would exceed these is not made.
inline constexpr std::size_t kMaxAgentUrl = 1023;
inline constexpr std::size_t kMaxAgentPath = 254;
inline constexpr std::size_t kMaxAgentRange = 65536;

// A forwarded request has ended, with all of its body or a part of it in a temporary file.
struct AgentFileNotice {
    Endpoint server;
    RequestKey key;
    std::string url;
    std::string path;
    std::uint32_t contentLength = 0;
    std::uint32_t received = 0;
};

// The link server knows which task holds the content of a request.
struct AgentLinkNotice {
    InfoHash hash;
    RequestKey linkKey;
    std::string url;
    std::uint32_t size = 0;
};

// A range has arrived whole.
struct AgentRangeNotice {
    ConnKey source;
    std::uint32_t offset = 0;
    Bytes data;
};

// A range that went into a file has ended. Its key is the hash of its task.
struct AgentChunkFileNotice {
    AgentFileNotice file;
    ConnId connectionId = ConnId::None;
    bool abandoned = false;
};

// A reply named the length of the whole file.
struct AgentLengthNotice {
    ConnKey source;
    RequestKey key;
    std::uint32_t fileLength = 0;
};

using AgentNotice =
    std::variant<AgentFileNotice, AgentLinkNotice, AgentRangeNotice, AgentChunkFileNotice, AgentLengthNotice>;

}  // namespace vantrel

// The coordinator's datagrams and the cache node's stored table.
#include "cache/cache_file_map.h"
#include "cache/zelk_server.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input = std::as_bytes(std::span(data, size));
    static const cache::CacheFileMap files("");
    static cache::CZelkServer server(files);
    server.OnMessage(cache::ParseCoordinatorReply(input));
    cache::ParseCacheFileTable(input);
    return 0;
}

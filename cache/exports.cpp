// Hoardel's exports: the C face of the process's one cache node.
#include <algorithm>

#include "cache/cache_node.h"
#include "common/cache_exports.h"
#include "common/path.h"
#include "common/wire.h"
#include "platform/library.h"
#include "platform/process.h"

using namespace vantrel;

namespace {

// The node is never destroyed. When a Windows process ends without the stop, its other threads are
// killed before a library's destructors run, and ours would wait for them for ever.
cache::CacheNode& Node() {
    static union Lasting {
        Lasting() : node() {}
        ~Lasting() {}
        cache::CacheNode node;
    } lasting;
    return lasting.node;
}

InfoHash ReadHash(const std::uint8_t* bytes) {
    return WireReader(std::as_bytes(std::span(bytes, InfoHash::kSize))).Hash();
}

}  // namespace

VANTREL_EXPORT std::int32_t Zelk_InitCacheServer(const std::int32_t* hostCounter) {
    const std::int32_t counter = hostCounter != nullptr ? *hostCounter : 0;
    Node().Init(JoinPath(FolderOf(platform::ExecutablePath()), "cacheData\\"), counter != 0);
    return counter;
}

VANTREL_EXPORT bool Zelk_StartCacheServer(const std::uint8_t* nodeId, std::uint32_t localAddress,
                                          std::uint16_t port, std::int32_t minReservedDisk_G,
                                          std::uint8_t autoCheckDelUnHot) {
    const Ipv4Address address = WireReader(std::as_bytes(std::span(&localAddress, 1))).Address();
    Node().Start(ReadHash(nodeId).bytes, {address, port}, {minReservedDisk_G, autoCheckDelUnHot != 0});
    return true;
}

VANTREL_EXPORT void Zelk_StopCacheServer() {
    Node().Stop();
}

VANTREL_EXPORT void Zelk_ClearAllCacheFile() {
    Node().ClearAll();
}

VANTREL_EXPORT std::int32_t Zelk_ProcessCacheFile_Add_Del(const std::uint8_t* hash, std::int32_t operation) {
    switch (operation) {
        case ZELK_CACHE_FILE_HIT:
            Node().RecordHit(ReadHash(hash));
            return 0;
        case ZELK_CACHE_FILE_DELETE:
            Node().RecordDeleted(ReadHash(hash));
            return 0;
        default:
            return operation;
    }
}

VANTREL_EXPORT std::int32_t Zelk_RankUnHotFiles(const std::uint8_t* hashes, std::int32_t count,
                                                std::uint8_t* ranked) {
    std::vector<InfoHash> candidates;
    candidates.reserve(std::max(count, 0));
    for (std::int32_t index = 0; index < count; ++index) {
        candidates.push_back(ReadHash(hashes + std::size_t{InfoHash::kSize} * index));
    }
    const std::vector<InfoHash> order = Node().RankLeastPopular(candidates);
    auto* out = reinterpret_cast<std::byte*>(ranked);
    for (const InfoHash& hash : order) {
        out = std::ranges::copy(hash.bytes, out).out;
    }
    return static_cast<std::int32_t>(order.size());
}

VANTREL_EXPORT bool Zelk_GetMostUnHotFile(std::uint8_t* hash) {
    const auto picked = Node().TakeLeastPopular();
    if (picked) {
        std::ranges::copy(picked->bytes, reinterpret_cast<std::byte*>(hash));
    }
    return picked.has_value();
}

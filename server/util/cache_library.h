// The server's side of Hoardel. The start sequence loads it before any worker thread exists;
// afterwards any thread may call it. While it is not loaded every operation does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/cache_exports.h"
#include "common/info_hash.h"
#include "platform/library.h"
#include "server/util/conn_key.h"

namespace vantrel {

class CacheLibrary {
public:
    struct Exports {
        decltype(&Zelk_InitCacheServer) init = nullptr;
        decltype(&Zelk_StartCacheServer) start = nullptr;
        decltype(&Zelk_StopCacheServer) stop = nullptr;
        decltype(&Zelk_ClearAllCacheFile) clearAll = nullptr;
        decltype(&Zelk_ProcessCacheFile_Add_Del) addOrDelete = nullptr;
        decltype(&Zelk_GetMostUnHotFile) leastPopular = nullptr;
        // Optional: without it eviction takes one file at a time.
        decltype(&Zelk_RankUnHotFiles) rank = nullptr;
    };

    // False when the library is not in the folder or lacks one of the six exports.
    bool Load(std::string_view folder);
    // Takes the place of Load in tests; an empty record ends the role again.
    void Attach(const Exports& exports) { exports_ = exports; }
    // Whether the server runs in the cache role.
    bool IsLoaded() const { return exports_.init != nullptr; }

    void Init(std::int32_t cacheTaskCount) const;
    // Passes the two cache settings along.
    void Start(const PeerId& nodeId, Endpoint local) const;
    void Stop() const;

    void RecordHit(const InfoHash& hash) const;
    void RecordDeleted(const InfoHash& hash) const;
    std::optional<InfoHash> TakeLeastPopular() const;
    // Those of the candidates that the library knows, the first to evict first; the library keeps
    // them. Nothing when the library cannot rank.
    std::optional<std::vector<InfoHash>> RankLeastPopular(std::span<const InfoHash> candidates) const;

private:
    platform::Library library_;
    Exports exports_;
};

CacheLibrary& GetCacheLibrary();

}  // namespace vantrel

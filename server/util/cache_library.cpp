/*
 * Binds the exports of a shared library at run time and puts a typed call before each one that the
 * server uses. Load fills the export table once; the other methods test it first, then turn
 * hashes, ids and addresses into the plain bytes and integers that the exports take. Ranking can
 * be unavailable even when the rest works, so callers have to handle its empty result.
 */
#include "server/util/cache_library.h"

#include "common/wire.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

const std::uint8_t* Raw(ByteSpan bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

}  // namespace

bool CacheLibrary::Load(std::string_view folder) {
    // The name is appended as it stands, so the folder has to end with a separator.
    auto library = platform::Library::Load(std::string(folder) + "Hoardel");
    // Looked up into a local table, so a failed load leaves the members, and with them IsLoaded,
    // as they were.
    Exports found;
    if (!library.Find("Zelk_InitCacheServer", found.init) ||
        !library.Find("Zelk_StartCacheServer", found.start) ||
        !library.Find("Zelk_StopCacheServer", found.stop) ||
        !library.Find("Zelk_ClearAllCacheFile", found.clearAll) ||
        !library.Find("Zelk_ProcessCacheFile_Add_Del", found.addOrDelete) ||
        !library.Find("Zelk_GetMostUnHotFile", found.leastPopular)) {
        return false;
    }
    library.Find("Zelk_RankUnHotFiles", found.rank);
    // The library is kept beside the pointers because they lead into its code; unloading it would
    // leave them dangling.
    library_ = std::move(library);
    exports_ = found;
    return true;
}

void CacheLibrary::Init(std::int32_t cacheTaskCount) const {
    if (IsLoaded()) {
        exports_.init(&cacheTaskCount);
    }
}

void CacheLibrary::Start(const PeerId& nodeId, Endpoint local) const {
    if (IsLoaded()) {
        const std::uint32_t networkOrder =
            WireReader(ByteBuffer().AppendAddress(local.address).View()).U32Le();
        exports_.start(Raw(nodeId.bytes), networkOrder, local.port, Settings().minReservedDisk_G,
                       Settings().autoCheckDelUnHot ? 1 : 0);
    }
}

void CacheLibrary::Stop() const {
    if (IsLoaded()) {
        exports_.stop();
    }
}

void CacheLibrary::RecordHit(const InfoHash& hash) const {
    if (IsLoaded()) {
        exports_.addOrDelete(Raw(hash.bytes), ZELK_CACHE_FILE_HIT);
    }
}

void CacheLibrary::RecordDeleted(const InfoHash& hash) const {
    if (IsLoaded()) {
        exports_.addOrDelete(Raw(hash.bytes), ZELK_CACHE_FILE_DELETE);
    }
}

// The hash counts only if the export reports success; otherwise whatever it left there is dropped.
std::optional<InfoHash> CacheLibrary::TakeLeastPopular() const {
    InfoHash hash;
    const bool named =
        IsLoaded() && exports_.leastPopular(reinterpret_cast<std::uint8_t*>(hash.bytes.data()));
    return named ? std::optional(hash) : std::nullopt;
}

std::optional<std::vector<InfoHash>> CacheLibrary::RankLeastPopular(
    std::span<const InfoHash> candidates) const {
    if (!IsLoaded() || exports_.rank == nullptr) {
        return std::nullopt;
    }
    ByteBuffer in(candidates.size() * InfoHash::kSize);
    for (const InfoHash& hash : candidates) {
        in.AppendHash(hash);
    }
    Bytes out(candidates.size() * InfoHash::kSize);
    // Both buffers have room for one hash per candidate, and the count passed here is the export's
    // only notice of that limit.
    const std::int32_t count = exports_.rank(Raw(in.View()), static_cast<std::int32_t>(candidates.size()),
                                             reinterpret_cast<std::uint8_t*>(out.data()));
    // A library that claims more than it was given is not believed past that.
    const auto written = static_cast<std::size_t>(
        std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(candidates.size())));
    std::vector<InfoHash> ranked;
    // Cut to the written part, or the unfilled tail would come out as hashes. With 3 candidates, a
    // count of 5 reads 3 hashes and a count of -1 reads none, giving an empty list rather than
    // nullopt.
    for (WireReader reader(ByteSpan(out).first(written * InfoHash::kSize)); !reader.AtEnd();) {
        ranked.push_back(reader.Hash());
    }
    return ranked;
}

CacheLibrary& GetCacheLibrary() {
    static CacheLibrary library;
    return library;
}

}  // namespace vantrel

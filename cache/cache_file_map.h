// How often each cached file is used, kept across restarts in "hashFileList.db".
// Any thread may call it; its lock comes before the message queue's. Saving takes a lock of its own
// first, so that saves take turns while the table stays open to everybody else.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/info_hash.h"

namespace vantrel::cache {

struct CacheFileRecord {
    InfoHash hash;
    std::int32_t hits = 0;
    std::time_t added = 0;
};

// The whole records of a stored table, in its order.
std::vector<CacheFileRecord> ParseCacheFileTable(ByteSpan content);

class CacheFileMap {
public:
    // Tables of our own stay far below this; reading a bigger one would only cost memory.
    static constexpr std::uint64_t kLargestTable = std::uint64_t{64} << 20;

    // Replaces the stored table with the bytes given; a test may watch what happens meanwhile.
    using TableWriter = std::function<bool(std::string_view path, ByteSpan content)>;
    static bool WriteTable(std::string_view path, ByteSpan content);

    explicit CacheFileMap(std::string path, TableWriter write = WriteTable)
        : path_(std::move(path)), write_(std::move(write)) {}

    // A table that is too big, cannot be read or holds counts that no table of ours holds is set
    // aside under a name of its own and noted in the log beside it; the map then starts empty.
    bool Load();
    // A failure leaves the stored table as it was. The disk is written with the map's lock released.
    bool Save() const;
    // Also deletes the stored table.
    void ClearAll();

    // True when the file was not known.
    bool AddHit(const InfoHash& hash);
    void RemoveFile(const InfoHash& hash);
    // In key order, under the lock, so that no deletion is reported between the look and the visit.
    void ForEachHash(const std::function<void(const InfoHash&)>& visit) const;

    // 1 when there is no file.
    std::int32_t MinHits() const;
    // Takes a seventh off every count.
    void Decay();
    // Removes and names the least used file that is at least six days old, or else any file: a
    // younger one has not had the time to collect hits.
    std::optional<InfoHash> PickLeastHot();
    // Those of the candidates that the map knows, in the order in which PickLeastHot would name them
    // if it were asked about these alone. The map does not change.
    std::vector<InfoHash> RankLeastHot(std::span<const InfoHash> candidates) const;

private:
    void SetAside(std::string_view reason);

    const std::string path_;
    const TableWriter write_;
    mutable std::mutex saveMutex_;
    mutable std::mutex mutex_;
    std::map<InfoHash, CacheFileRecord> files_;
    // While a damaged table could not be moved away, saving would destroy it.
    bool keepStoredTable_ = false;
};

}  // namespace vantrel::cache

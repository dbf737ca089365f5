#include "cache/cache_file_map.h"

#include <algorithm>

#include "common/path.h"
#include "common/random.h"
#include "common/text.h"
#include "common/wire.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace vantrel::cache {
namespace {

constexpr std::size_t kRecordSize = 32;
constexpr std::time_t kMatureSeconds = std::time_t{6} * 24 * 3600;
constexpr double kDecayFactor = 6.0 / 7.0;
constexpr std::int32_t kManyHits = 100'000'000;
// No search goes on to tell a file with one hit from a file with none.
constexpr std::int32_t kFewHits = 1;

// A damaged table keeps its name with the first free one of these numbers after it.
constexpr int kSetAsideNames = 1000;
constexpr std::string_view kLogName = "cacheLog.txt";

void AppendToLog(std::string_view folder, std::string_view text) {
    const platform::LocalTime now = platform::LocalNow();
    platform::AppendToFile(JoinPath(folder, kLogName),
                           Format("%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month, now.day, now.hour,
                                  now.minute, now.second)
                               .append(text)
                               .append("\r\n"));
}

}  // namespace

std::vector<CacheFileRecord> ParseCacheFileTable(ByteSpan content) {
    std::vector<CacheFileRecord> records;
    for (WireReader in(content); in.Remaining() >= kRecordSize;) {
        records.push_back(
            {.hash = in.Hash(), .hits = in.I32Le(), .added = static_cast<std::time_t>(in.U64Le())});
    }
    return records;
}

bool CacheFileMap::Load() {
    const std::lock_guard lock(mutex_);
    const std::optional<std::uint64_t> size = platform::FileSize(path_);
    if (!size) {
        return false;
    }
    const auto content = platform::ReadWholeFile(path_, kLargestTable);
    if (!content) {
        SetAside(
            Format("of %llu bytes is too big or cannot be read", static_cast<unsigned long long>(*size)));
        return false;
    }
    const std::vector<CacheFileRecord> records = ParseCacheFileTable(*content);
    if (std::ranges::any_of(records, [](const CacheFileRecord& record) { return record.hits < 0; })) {
        SetAside("holds a negative count");
        return false;
    }
    for (const CacheFileRecord& record : records) {
        files_[record.hash] = record;
    }
    return true;
}

void CacheFileMap::SetAside(std::string_view reason) {
    const std::string_view folder = FolderOf(path_);
    std::string text = std::string(FileNameOf(path_)) + " " + std::string(reason);
    for (int number = 1; number <= kSetAsideNames; ++number) {
        const std::string aside = path_ + "." + std::to_string(number);
        if (platform::RenameFile(path_, aside, platform::IfExists::Fail)) {
            AppendToLog(folder, text + "; it is kept as " + std::string(FileNameOf(aside)) +
                                    " and the cache starts with an empty table");
            return;
        }
        if (!platform::PathExists(aside)) {
            break;
        }
    }
    keepStoredTable_ = true;
    AppendToLog(folder,
                text + "; it cannot be moved, so the cache starts with an empty table that it does not save");
}

bool CacheFileMap::WriteTable(std::string_view path, ByteSpan content) {
    return platform::WriteWholeFile(path, content);
}

bool CacheFileMap::Save() const {
    const std::lock_guard turn(saveMutex_);
    Bytes content;
    {
        const std::lock_guard lock(mutex_);
        if (keepStoredTable_) {
            return false;
        }
        ByteBuffer out(files_.size() * kRecordSize);
        for (const auto& [hash, record] : files_) {
            out.AppendHash(hash).AppendU32Le(record.hits).AppendU64Le(record.added);
        }
        content = out.Release();
    }
    return write_(path_, content);
}

void CacheFileMap::ClearAll() {
    const std::lock_guard turn(saveMutex_);
    const std::lock_guard lock(mutex_);
    files_.clear();
    if (!keepStoredTable_) {
        platform::RemoveFile(path_);
    }
}

bool CacheFileMap::AddHit(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    const auto [entry, isNew] = files_.try_emplace(hash, CacheFileRecord{hash, 0, platform::WallTime()});
    if (entry->second.hits < INT32_MAX) {
        ++entry->second.hits;
    }
    return isNew;
}

void CacheFileMap::RemoveFile(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    files_.erase(hash);
}

void CacheFileMap::ForEachHash(const std::function<void(const InfoHash&)>& visit) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [hash, record] : files_) {
        visit(hash);
    }
}

std::int32_t CacheFileMap::MinHits() const {
    const std::lock_guard lock(mutex_);
    std::int32_t fewest = files_.empty() ? kFewHits : kManyHits;
    for (auto entry = files_.begin(); entry != files_.end() && fewest > kFewHits; ++entry) {
        fewest = std::min(fewest, entry->second.hits);
    }
    return fewest;
}

void CacheFileMap::Decay() {
    const std::lock_guard lock(mutex_);
    for (auto& [hash, record] : files_) {
        record.hits = static_cast<std::int32_t>(record.hits * kDecayFactor);
    }
}

std::optional<InfoHash> CacheFileMap::PickLeastHot() {
    const std::time_t matureIfAddedBy = platform::WallTime() - kMatureSeconds;
    const std::lock_guard lock(mutex_);
    if (files_.empty()) {
        return std::nullopt;
    }
    auto picked = files_.end();
    std::int32_t fewest = kManyHits;
    for (auto entry = files_.begin(); entry != files_.end() && fewest > kFewHits; ++entry) {
        if (entry->second.added <= matureIfAddedBy && entry->second.hits < fewest) {
            picked = entry;
            fewest = entry->second.hits;
        }
    }
    if (picked == files_.end()) {
        picked = std::next(files_.begin(), RandomBetween(0, files_.size() - 1));
    }
    return files_.extract(picked).key();
}

std::vector<InfoHash> CacheFileMap::RankLeastHot(std::span<const InfoHash> candidates) const {
    struct Ranked {
        std::int32_t hits;
        InfoHash hash;
        auto operator<=>(const Ranked&) const = default;
    };
    const std::time_t matureIfAddedBy = platform::WallTime() - kMatureSeconds;
    std::vector<Ranked> mature;
    std::vector<InfoHash> young;
    {
        const std::lock_guard lock(mutex_);
        for (const InfoHash& hash : candidates) {
            const auto found = files_.find(hash);
            if (found == files_.end()) {
                continue;
            }
            if (found->second.added <= matureIfAddedBy) {
                // PickLeastHot takes the first one it meets with this few, so they are all alike.
                mature.push_back({std::max(found->second.hits, kFewHits), hash});
            } else {
                young.push_back(hash);
            }
        }
    }
    std::ranges::sort(mature);
    mature.erase(std::ranges::unique(mature).begin(), mature.end());
    std::ranges::sort(young);
    young.erase(std::ranges::unique(young).begin(), young.end());
    // Successive random choices of PickLeastHot make an even shuffle.
    for (std::size_t left = young.size(); left > 1; --left) {
        std::swap(young[left - 1], young[RandomBetween(0, left - 1)]);
    }

    std::vector<InfoHash> ranked;
    ranked.reserve(mature.size() + young.size());
    for (const Ranked& entry : mature) {
        ranked.push_back(entry.hash);
    }
    ranked.insert(ranked.end(), young.begin(), young.end());
    return ranked;
}

}  // namespace vantrel::cache

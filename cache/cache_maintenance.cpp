#include "cache/cache_maintenance.h"

#include "common/drive_table.h"
#include "common/random.h"
#include "common/wire.h"
#include "platform/clock.h"
#include "platform/drive.h"
#include "platform/file.h"

namespace vantrel::cache {
namespace {

constexpr std::time_t kPeriodSeconds = 38;
constexpr std::time_t kDay = std::time_t{24} * 3600;
constexpr std::time_t kWeek = 7 * kDay;

// The coordinator is warned this much before the reserve is reached.
constexpr std::int64_t kHeadroomGB = 4;
constexpr std::int32_t kFullAndKeepingAll = -2;
constexpr int kGigabyteShift = 30;

void WriteTimeFile(const std::string& path) {
    platform::WriteWholeFile(path, ByteBuffer().AppendU32Le(platform::WallTime()).View());
}

// The seconds since the time in the file. One without a time gets the present, and gives nothing.
std::optional<std::time_t> AgeOfTimeFile(const std::string& path) {
    const Bytes content = platform::ReadWholeFile(path).value_or(Bytes());
    const std::time_t stored = WireReader(content).U32Le();
    if (stored == 0) {
        WriteTimeFile(path);
        return std::nullopt;
    }
    return platform::WallTime() - stored;
}

}  // namespace

std::int32_t LargestFreeGB() {
    return static_cast<std::int32_t>(DriveTable::OfThisMachine().GetLargestFixedDrive().freeBytes >>
                                     kGigabyteShift);
}

std::int32_t TotalFreeGB() {
    std::uint64_t total = 0;
    for (const char drive : platform::FixedDrives()) {
        total += platform::GetDriveSpace(drive).value_or(platform::DriveSpace()).availableBytes;
    }
    return static_cast<std::int32_t>(total >> kGigabyteShift);
}

std::int32_t DiskState(const DiskPolicy& policy, std::int32_t largestFreeGB, const CacheFileMap& files) {
    if (largestFreeGB >= policy.minReservedDisk_G + kHeadroomGB) {
        return 0;
    }
    return policy.autoCheckDelUnHot ? files.MinHits() : kFullAndKeepingAll;
}

void DecayCheck(const std::string& folder, CacheFileMap& files) {
    const auto sinceFirst = AgeOfTimeFile(folder + "firstFileTime.db");
    if (sinceFirst && *sinceFirst < kWeek) {
        return;
    }
    const std::string lastCheck = folder + "lastCheckTime.db";
    if (AgeOfTimeFile(lastCheck).value_or(0) >= kDay) {
        files.Decay();
        WriteTimeFile(lastCheck);
    }
}

CacheMaintenance::CacheMaintenance(std::string folder, DiskPolicy policy, bool hostIsDownloading,
                                   CacheFileMap& files, CZelkServer& server)
    : folder_(std::move(folder)),
      policy_(policy),
      hostIsDownloading_(hostIsDownloading),
      files_(files),
      server_(server),
      lastAction_(platform::WallTime()) {}

void CacheMaintenance::RunTurn() {
    // The coin keeps nodes that started together from reporting together for ever.
    if (!server_.IsRegistered() || platform::WallTime() - lastAction_ < kPeriodSeconds ||
        Random32() % 2 != 0) {
        return;
    }
    server_.SendStatus({.diskState = DiskState(policy_, LargestFreeGB(), files_),
                        .totalFreeGB = TotalFreeGB(),
                        .hostIsDownloading = hostIsDownloading_});
    files_.Save();
    DecayCheck(folder_, files_);
    lastAction_ = platform::WallTime();
}

}  // namespace vantrel::cache

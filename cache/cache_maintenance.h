// The node's periodic work: its disk state, and the fading of old hit counts.
// For the maintenance thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "cache/cache_file_map.h"
#include "cache/zelk_server.h"

namespace vantrel::cache {

struct DiskPolicy {
    std::int32_t minReservedDisk_G = 0;
    bool autoCheckDelUnHot = false;
};

// In whole gigabytes: the most on one fixed drive other than the system's, and the sum over all.
std::int32_t LargestFreeGB();
std::int32_t TotalFreeGB();
std::int32_t DiskState(const DiskPolicy& policy, std::int32_t largestFreeGB, const CacheFileMap& files);

// Lets the counts decay once a day, from a week after the first check in that folder on.
void DecayCheck(const std::string& folder, CacheFileMap& files);

class CacheMaintenance {
public:
    CacheMaintenance(std::string folder, DiskPolicy policy, bool hostIsDownloading, CacheFileMap& files,
                     CZelkServer& server);

    // Reports, saves and checks the decay when it is time to.
    void RunTurn();

private:
    const std::string folder_;
    const DiskPolicy policy_;
    const bool hostIsDownloading_;
    CacheFileMap& files_;
    CZelkServer& server_;
    std::time_t lastAction_;
};

}  // namespace vantrel::cache

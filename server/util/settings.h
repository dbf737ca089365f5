// What "main.ini" says, and the few process-wide values that several modules share. The start
// sequence fills both records; admin commands change some fields later, while any thread reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/lock.h"
#include "common/url.h"
#include "platform/address.h"

namespace vantrel {

// Fields are named after their keys, misspellings included.
struct ServerSettings {
    // [MAIN]
    std::atomic<std::int32_t> dnLimit = 10;
    std::atomic<std::uint8_t> upLimit = 0;  // in units of 4 KB/s
    std::atomic<bool> bUseGlobalUpLimitMode = true;
    std::atomic<std::uint8_t> npLimit = 35;
    std::atomic<std::uint8_t> srcLimit = 25;
    std::atomic<std::uint16_t> htpLimit = 0;
    std::atomic<bool> isFirstRun = false;
    Guarded<std::string> promoterId;  // read on the first run only

    // [NET_UPDATE]
    std::int32_t softwareUpdateMode = 2;
    std::int32_t nowSoftareVer = 100;
    std::int32_t finishDownSoftVer = 100;

    // [NET_MOD]
    std::atomic<bool> tcp_udp = false;
    std::atomic<std::uint8_t> protocol = 3;
    Guarded<std::string> downPath;
    std::atomic<std::int32_t> canDelFile = 0;
    std::atomic<std::int32_t> validDownPg = 0;
    std::atomic<std::uint8_t> PeerType = 0;
    std::uint8_t lvFileNum = 0;
    std::int32_t maxPeerTryConnectSocketNum = 350;
    std::atomic<std::uint16_t> htpPort = 18680;
    bool isUse_StartPlay_AccTracker = false;
    bool isUse_ReportToStaticServer = false;

    // [MASTER]; an empty host leaves the built-in one in force.
    Guarded<HostAndPort> master;
    Guarded<HostAndPort> stunServer;

    // [DEV]
    std::uint16_t showMsg = 0;
    std::atomic<std::int32_t> msgLev = 3;

    // [GLOBAL_AD]
    std::atomic<bool> bUseGlobalAdPath = true;
    Guarded<std::string> strGlobalAdPath;

    // [MemPool]
    std::atomic<bool> isUseMemPoolMode = true;
    std::atomic<std::int32_t> memPoolBlockNum = 1024;

    // [ZELKSERVER]
    bool isRemoteAdmin = false;
    Guarded<std::string> protectPwd;  // never logged

    // [ZELKCACHE]
    bool isRunClienCache = false;
    std::atomic<std::int32_t> maxChannelReservedHour = 12;
    std::atomic<std::int32_t> maxDownTaskSameTime = 20;
    std::atomic<std::int32_t> minReservedDisk_G = 0;
    std::atomic<bool> autoCheckDelUnHot = false;
};

ServerSettings& Settings();

inline constexpr std::uint16_t kPeerPort = 5200;

struct ServerState {
    std::atomic<Ipv4Address> localAddress{};
    std::atomic<std::int32_t> natType = 0;
    // The most outgoing TCP connects that may be under way; 0 where Windows sets no limit.
    std::atomic<std::uint32_t> halfOpenLimit = 0;
    // The provider's service-off switch.
    std::atomic<bool> serviceSuspended = false;
    // Downloads that are running and incomplete.
    std::atomic<std::int32_t> cacheTaskCount = 0;
};

ServerState& State();

}  // namespace vantrel

#include "server/app/main_config.h"

#include <array>

#include "common/ini_file.h"
#include "common/path.h"
#include "common/server_file_limits.h"
#include "common/text.h"
#include "platform/file.h"
#include "server/util/disk_space.h"

namespace vantrel {
namespace {

constexpr std::uint16_t kTrackerPort = 2888;
constexpr std::size_t kLongestPromoterId = 20;
constexpr std::size_t kLongestPassword = 19;

// The order of the reads is the order of the keys in a new file. A number that is too wide for its
// field keeps its low bits.
class ConfigLoader {
public:
    ConfigLoader(const std::string& path, ServerSettings& settings)
        : folder_(FolderOf(path)), file_(path), settings_(settings) {}

    void LoadMainSettings() {
        LoadLimits();
        LoadFirstRun();
        settings_.softwareUpdateMode = Number("NET_UPDATE", "softwareUpdateMode", 2);
        settings_.nowSoftareVer = Number("NET_UPDATE", "nowSoftareVer", 100);
        settings_.finishDownSoftVer = Number("NET_UPDATE", "finishDownSoftVer", 100);
        LoadNetwork();
        LoadDiagnostics();
        settings_.isRunClienCache = file_.GetInt("ZELKCACHE", "isRunClienCache", 0) != 0;
        settings_.isUse_StartPlay_AccTracker = Number("NET_MOD", "isUse_StartPlay_AccTracker", 0) != 0;
        settings_.isUse_ReportToStaticServer = Number("NET_MOD", "isUse_ReportToStaticServer", 0) != 0;
        LoadGlobalAd();
        LoadMemoryPool();
    }

    void LoadServerKeys() {
        Text("ZELKSERVER", "IP", State().localAddress.load().ToString());
        settings_.isRemoteAdmin = Number("ZELKSERVER", "isRemoteAdmin", 0) != 0;
        // Bytes and not characters, as players count them to make their keycodes.
        settings_.protectPwd.Set(Text("ZELKSERVER", "protectPwd", "").substr(0, kLongestPassword));
    }

    void LoadCacheRole(CacheLibrary& library) {
        if (Number("ZELKCACHE", "runAsCacheServer", 0) != 1 || !library.Load(folder_)) {
            return;
        }
        settings_.maxChannelReservedHour = NonZero("ZELKCACHE", "maxChannelReservedHour", 12);
        settings_.maxDownTaskSameTime = NonZero("ZELKCACHE", "maxDownTaskSameTime", 30);
        settings_.minReservedDisk_G = NonZero("ZELKCACHE", "minReservedDisk_G", 8);
        settings_.autoCheckDelUnHot = Number("ZELKCACHE", "autoCheckDelUnHot", 0) > 0;
    }

private:
    void LoadLimits() {
        settings_.dnLimit = Number("MAIN", "dnLimit", 10);
        settings_.upLimit = Number("MAIN", "upLimit", 0) / 4;
        settings_.bUseGlobalUpLimitMode = Number("MAIN", "bUseGlobalUpLimitMode", 1) != 0;
        settings_.npLimit = Number("MAIN", "npLimit", 35);
        settings_.srcLimit = Number("MAIN", "srcLimit", 25);
        settings_.htpLimit = Number("MAIN", "htpLimit", 0);
    }

    // A run that cannot record itself does not count as the first, or every run would.
    void LoadFirstRun() {
        settings_.isFirstRun =
            !file_.FindInt("MAIN", "isFirstInR") && file_.WriteInt("MAIN", "isFirstInR", 1);
        if (!settings_.isFirstRun) {
            return;
        }
        std::array<std::byte, kMaxPath> start{};
        platform::File::Open(folder_ + "contentProvider\\Promoter.txt", platform::File::Mode::Read)
            .ReadAt(0, start);
        std::string id(AsText(start).substr(0, AsText(start).find('\0')));
        if (id.empty()) {
            id = file_.GetString("SERVICE", "pid");
        }
        settings_.promoterId.Set(std::string(CutTo(id, kLongestPromoterId)));
    }

    void LoadNetwork() {
        settings_.tcp_udp = Number("NET_MOD", "tcp_udp", 0) > 0;
        settings_.master.Set(Server("masterIP", "masterPort"));
        settings_.stunServer.Set(Server("stunHolePunchingIP", "stunHolePunchingPort"));
        settings_.protocol = NonZero("NET_MOD", "protocol", 3);
        LoadDownloadFolder();
        settings_.canDelFile = Number("NET_MOD", "canDelFile", 0);
        settings_.validDownPg = Number("NET_MOD", "validDownPg", 0);
        settings_.PeerType = Number("NET_MOD", "PeerType", 0);
        settings_.lvFileNum = Number("NET_MOD", "lvFileNum", 0);
        settings_.maxPeerTryConnectSocketNum = Number("NET_MOD", "maxPeerTryConnectSocketNum", 350);
        settings_.htpPort = Number("NET_MOD", "htpPort", 18680);
    }

    void LoadDownloadFolder() {
        std::string folder = file_.GetString("NET_MOD", "downPath", kMaxPath - 1);
        if (folder.empty()) {
            folder = MediaFolderOn(DriveTable::OfThisMachine().GetLargestFixedDrive().letter);
            platform::MakeFolder(folder);
            file_.WriteString("NET_MOD", "downPath", folder);
        }
        settings_.downPath.Set(folder);
    }

    void LoadDiagnostics() {
        const std::int32_t showMsg = Number("DEV", "showMsg", 0);
        settings_.showMsg = showMsg > 1000 && showMsg < 1010 ? showMsg - 1000 : 0;
        settings_.msgLev = Number("DEV", "msgLev", 3);
    }

    void LoadGlobalAd() {
        const bool isNew = !file_.FindInt("GLOBAL_AD", "bUseGlobalAdPath");
        settings_.bUseGlobalAdPath = Number("GLOBAL_AD", "bUseGlobalAdPath", 1) != 0;
        if (isNew) {
            file_.WriteString("GLOBAL_AD", "strGlobalAdPath", "");
        } else if (settings_.bUseGlobalAdPath) {
            settings_.strGlobalAdPath.Set(
                file_.GetString("GLOBAL_AD", "strGlobalAdPath", kMaxGlobalAdPathSize));
        }
    }

    void LoadMemoryPool() {
        const bool isNew = !file_.FindInt("MemPool", "isUseMemPoolMode");
        settings_.isUseMemPoolMode = Number("MemPool", "isUseMemPoolMode", 1) != 0;
        if (isNew) {
            // For the reader of the file only: the size is fixed.
            file_.WriteInt("MemPool", "memBlockSize_KB", 512);
        }
        settings_.memPoolBlockNum = Number("MemPool", "memPoolBlockNum", 1024);
    }

    HostAndPort Server(std::string_view hostKey, std::string_view portKey) const {
        return {file_.GetString("MASTER", hostKey, kMaxPath - 1),
                static_cast<std::uint16_t>(file_.GetInt("MASTER", portKey, kTrackerPort))};
    }

    std::int32_t Number(std::string_view section, std::string_view key, std::int32_t fallback) const {
        const auto value = file_.FindInt(section, key);
        return value ? *value : WriteBack(section, key, fallback);
    }

    // For the keys whose 0 counts as missing.
    std::int32_t NonZero(std::string_view section, std::string_view key, std::int32_t fallback) const {
        const std::int32_t value = file_.GetInt(section, key, 0);
        return value != 0 ? value : WriteBack(section, key, fallback);
    }

    std::int32_t WriteBack(std::string_view section, std::string_view key, std::int32_t value) const {
        file_.WriteInt(section, key, value);
        return value;
    }

    std::string Text(std::string_view section, std::string_view key, const std::string& fallback) const {
        std::string value = file_.GetString(section, key);
        if (value.empty() && (!fallback.empty() || !file_.HasKey(section, key))) {
            file_.WriteString(section, key, fallback);
            return fallback;
        }
        return value;
    }

    const std::string folder_;
    const CIniFile file_;
    ServerSettings& settings_;
};

}  // namespace

void LoadMainConfig(const std::string& path, ServerSettings& settings, CacheLibrary& cacheLibrary) {
    ConfigLoader loader(path, settings);
    loader.LoadMainSettings();
    loader.LoadServerKeys();
    loader.LoadCacheRole(cacheLibrary);
}

}  // namespace vantrel

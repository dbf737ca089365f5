#include "console/model/online_rows.h"

#include "common/text.h"
#include "common/wire.h"

namespace vantrel::console {
namespace {

constexpr std::uint32_t kKilobyte = 1 << 10;
constexpr std::uint32_t kMegabyte = 1 << 20;

constexpr std::array<std::string_view, 8> kNetworkTypes{
    "公网/映射公网", "Full Cone",          "Restricted Cone", "Port Restricted Cone",
    "Symmetric NAT", "Symmetric Firewall", "Blocked",         "Very Blocked",
};

WireReader BytesOf(const auto& field) {
    return WireReader(std::as_bytes(std::span(&field, 1)));
}

}  // namespace

OnlineRow ResourceRow(const netlib::DirTaskEntry& task) {
    // A name that fills its field has no terminator.
    const std::string_view nameAndAd = BytesOf(task.name).FixedText(sizeof task.name);
    return {std::string(SplitAtFirst(nameAndAd, '|').before), Format("%d/%d", task.peerCount, task.npLimit),
            Format("%.2f/%d KB", task.counters.uploadRate / double{kKilobyte}, task.upLimit * 4),
            Format("%d/%d", task.peerAllowance, task.srcLimit),
            Format("%u MB", task.counters.uploaded / kMegabyte)};
}

OnlineRow UserRow(const netlib::PeerEntry& peer) {
    const Endpoint endpoint{BytesOf(peer.address).Address(), BytesOf(peer.port).U16()};
    return {endpoint.ToString(), Format("%u KB/S", peer.uploadRate / kKilobyte),
            peer.uploaded < kMegabyte ? Format("%.2f KB", peer.uploaded / double{kKilobyte})
                                      : Format("%.2f MB", peer.uploaded / double{kMegabyte}),
            Gbk(peer.natType < kNetworkTypes.size() ? kNetworkTypes[peer.natType] : "未知"),
            Format("%dMin", peer.minutesConnected)};
}

}  // namespace vantrel::console

// The input is a series of datagrams from the central tracker, each behind a 16-bit size and without
// its length field. A round of the client follows each.
#include <cstdlib>

#include "common/wire.h"
#include "server/msg/tracker_client.h"

namespace {

using namespace vantrel;

struct Network : TrackerNetwork {
    bool SendTo(ByteSpan datagram, Endpoint) override {
        if (WireReader(datagram).U32() != datagram.size()) {
            std::abort();
        }
        return true;
    }
    void RequestRebind() override {}
    std::uint16_t LocalPort() const override { return 5200; }
    std::optional<Ipv4Address> ResolveHost(const std::string&) override { return platform::kLoopback; }
    std::vector<Ipv4Address> OwnAddresses() override { return {platform::kLoopback}; }
    DnsAnswer LookUp(const std::string&) override { return {DnsStatus::Resolved, platform::kLoopback}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input = std::as_bytes(std::span(data, size));
    ParseTrackerMsg(input);

    Network network;
    CSClient client(network);
    for (const TrackerMsgType type : {NP2TS_ANNOUNCE, NP2TS_TRACK_REQUEST, NP2TS_ANNOUNCE_LIST}) {
        client.PostResourceRequest({}, type, true);
    }
    WireReader in(input);
    while (in.Remaining() > 0) {
        client.OnRound();
        client.ResendNext();
        const ByteSpan rest = in.Take(in.U16());
        const auto length = static_cast<std::uint32_t>(rest.size() + 4);
        client.OnDatagram(platform::kLoopback, ByteBuffer().AppendU32(length).Append(rest).View());
    }
    return 0;
}

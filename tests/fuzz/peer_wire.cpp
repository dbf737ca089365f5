// The input is a series of messages to a hub that has one published file and one download. Each is a
// byte that says where it comes from, its id, a 16-bit size and the payload.
#include <cstdlib>

#include "tests/unit/msg/hub_rig.h"

namespace {

using namespace vantrel;

enum Source { kUploadPeer, kDownloadPeer, kGenuineMetainfo, kTracker, kTrackerAboutDownload, kSourceCount };

const Bytes kContent(40'000, std::byte{'d'});

ConnKey Join(test::HubRig& rig, const InfoHash& hash) {
    return rig.Accept({true, hash, MakeClientId(0, {})});
}

Bytes TrackerDatagram(std::uint8_t type, ByteSpan start, ByteSpan rest) {
    const auto size = static_cast<std::uint32_t>(5 + start.size() + rest.size());
    return ByteBuffer().AppendU32(size).AppendU8(type).Append(start).Append(rest).Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::HubRig rig("C:\\fuzz_peer_wire\\");
    static const InfoHash published = rig.Publish(Bytes(50'001, std::byte{'p'}));
    static const CMetaInfo metainfo = rig.AddDownloadOf(kContent);
    const InfoHash download = metainfo.ComputeInfoHash();
    rig.tasks.AddShareTask(download, rig.folder + "download.mp4");
    const ConnKey peers[] = {Join(rig, published), Join(rig, download)};
    if (rig.dispatch.open.size() != std::size(peers)) {
        std::abort();
    }

    WireReader in(std::as_bytes(std::span(data, size)));
    while (in.Remaining() > 0) {
        const int source = in.U8() % kSourceCount;
        const std::uint8_t id = in.U8();
        const ByteSpan payload = in.Take(in.U16());
        if (source == kGenuineMetainfo) {
            rig.Receive(peers[kDownloadPeer], MakeFrame(PEER_METAINFO, metainfo.Raw()));
        } else if (source == kTracker || source == kTrackerAboutDownload) {
            rig.hub.RouteTrackerMessage(
                TrackerDatagram(id, source == kTracker ? ByteSpan() : download.bytes, payload));
        } else {
            rig.Receive(peers[source], MakeFrame(id, payload));
            rig.TakeSent(peers[source]);
        }
    }

    // Whatever happened, every connection can still be closed, and takes its peer with it.
    const Bytes closed = MakeFrame(PEER_CLOSED, Bytes(1));
    while (!rig.dispatch.open.empty()) {
        rig.hub.RouteMessage({.key = rig.dispatch.open.begin()->first, .data = closed, .notice = true});
    }
    if (rig.tasks.GetPeerCount(published) + rig.tasks.GetPeerCount(download) != 0) {
        std::abort();
    }
    rig.tasks.DeleteTask(download);
    rig.dispatch.opened.clear();
    rig.tracker.posted.clear();
    return 0;
}

// The hub's rig with a clock, one published file, and live channels that only note what they are told.
#pragma once

#include <gtest/gtest.h>

#include "server/util/cache_library.h"
#include "server/util/settings.h"
#include "tests/unit/msg/hub_rig.h"
#include "tests/unit/support/support.h"

namespace vantrel::test {

using Messages = std::vector<Bytes>;

struct FakeChannels final : ChannelLink {
    void DispatchTarvoWire(const DataPoolRecord&) override {}
    void ServeQueuedRequest(const InfoHash&, const DataPoolRecord& request) override {
        served.push_back(ToBytes(request.data));
    }
    // With no channel open the optional is empty and equals no hash.
    bool HasChannel(const InfoHash& hash) override { return open == hash; }
    int GetChannelCount() override { return open ? 1 : 0; }
    bool IsAnyWindowFilling() override { return filling; }
    void ExpireRequests() override {}
    void ReannounceChannels() override { ++reannounced; }
    bool HasPeerWithIdAddress(const InfoHash&, const PeerIdAddress& address) override {
        return peers.contains(address);
    }
    bool AddOutgoingPeer(const InfoHash&, const ConnKey&, std::uint8_t, TransportKind,
                         const PeerId& id) override {
        // The set is keyed by the address part of the id, so a second peer with the same part is
        // turned down even if the rest of its id differs.
        return peers.insert(AddressPartOf(id)).second;
    }
    void RemovePeer(const InfoHash&, const ConnKey&) override {}
    void AddDownloadBytes(const InfoHash&, const ConnKey&, std::int32_t) override {}
    void AddUploadBytes(const InfoHash&, const ConnKey&, std::int32_t) override {}

    std::optional<InfoHash> open;
    bool filling = false;
    int reannounced = 0;
    std::set<PeerIdAddress> peers;
    Messages served;
};

// A base of its own, so that the clock is in place before the hub reads it.
struct WithClock {
    ManualClock clock;
};

// Bases are built in this order, so the clock stands before the rig and outlives it.
class HubTest : public testing::Test, protected WithClock, protected HubRig {
protected:
    // The pointer is set in the body, when the member it points to has been built.
    HubTest() : HubRig(NewFolder()) { hub.Links().channels = &channels; }

    // Settings, state, speed counter and cache library are shared by the whole process, so what a
    // test changed is put back for the next one. The clock first moves a full speed window on, so
    // that RetireExpired drops every byte counted so far.
    ~HubTest() override {
        clock.Advance(std::chrono::seconds(kSpeedWindowSeconds));
        GetSpeedCounter().RetireExpired();
        GetCacheLibrary().Attach({});
        Settings().dnLimit = 10;
        Settings().protocol = 3;
        Settings().tcp_udp = false;
        State().serviceSuspended = false;
        State().halfOpenLimit = 0;
        State().cacheTaskCount = 0;
    }

    static PeerId NewPeerId(std::string_view tag = "ZELK0100") {
        static std::uint32_t count = 0;
        // Eight characters of tag, four bytes of counter and eight zeros make the 20 bytes of a
        // peer id, so a tag must have eight characters. The counter runs on across tests, which
        // keeps ids distinct.
        const Bytes id = ByteBuffer().AppendText(tag).AppendU32(++count).AppendZeros(8).Release();
        return {WireReader(id).Array<sizeof(PeerId)>()};
    }

    // An own client, with the greeting read.
    ConnKey Join(const InfoHash& hash, Ipv4Address from = {10, 0, 0, 9}) {
        const ConnKey conn = Accept({true, hash, NewPeerId()}, from);
        TakeSent(conn);
        return conn;
    }

    // Whatever was sent earlier and not yet taken comes back too, so a test that wants only the
    // answer empties the connection with TakeSent first.
    Messages Answers(const ConnKey& conn, ByteSpan message) {
        Receive(conn, message);
        return TakeSent(conn);
    }

    bool IsOpen(const ConnKey& conn) { return dispatch.open.contains(conn); }

    // Lets time go by, with the timed work done every two seconds.
    void Pass(std::chrono::seconds time) {
        // An odd time is rounded up to whole steps: 3 seconds take two steps and move the clock by
        // 4.
        for (; time.count() > 0; time -= std::chrono::seconds(2)) {
            clock.Advance(std::chrono::seconds(2));
            hub.GlobalWorkTick();
        }
    }

    static void BecomeCacheNode() {
        // The count is static and outlives a test, so it starts again here.
        cacheStarts = 0;
        GetCacheLibrary().Attach({
            .init = [](const std::int32_t*) { return 0; },
            .start = [](auto...) { return ++cacheStarts > 0; },
            .addOrDelete = [](const std::uint8_t*, std::int32_t) { return 0; },
            .leastPopular = [](std::uint8_t*) { return false; },
        });
    }

    static inline int cacheStarts = 0;
    FakeChannels channels;
    // Six blocks of 16,384 bytes and a rest of 1,697, so the last piece is a short one and byte
    // 1696 is its last.
    const Bytes content = Noise(100'001);
    // Declared after `content`, which must be filled before it is published.
    const InfoHash published = Publish(content);
};

}  // namespace vantrel::test

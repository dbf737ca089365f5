#include "cache/cache_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/text.h"
#include "common/wire.h"
#include "platform/file.h"
#include "platform/poller.h"
#include "tests/unit/support/support.h"

namespace vantrel::cache {
namespace {

using namespace std::chrono_literals;

const NodeId kNode{std::byte{0xAB}};
const std::string kNodeHex = ToHex(kNode);
const Endpoint kLocal{{10, 1, 2, 3}, 5200};
const InfoHash kFile{{std::byte{0xF1}}};

class Coordinator {
public:
    Coordinator() {
        EXPECT_EQ(socket_.Bind({platform::kLoopback, kCoordinatorPort}), platform::BindResult::Ok);
    }

    // The next datagram, as hexadecimal text.
    std::string Next() {
        EXPECT_TRUE(platform::WaitForSocket({.socket = &socket_}, 30s));
        Bytes datagram(2048);
        datagram.resize(socket_.ReceiveFrom(datagram, node_).count);
        return ToHex(datagram);
    }

    // What the node has sent up to now. A marker follows it, so that silence takes no waiting.
    std::vector<std::string> Drain() {
        socket_.SendTo(test::Hex("FF"), socket_.LocalEndpoint());
        std::vector<std::string> datagrams;
        Endpoint sender = node_;
        for (std::string next = Next(); next != "FF"; next = Next()) {
            datagrams.push_back(next);
            sender = node_;
        }
        node_ = sender;
        return datagrams;
    }

    void Reply(CacheMsgType type, std::uint32_t sequence, ByteSpan rest = {}) {
        socket_.SendTo(ByteBuffer().AppendU16(8).AppendU16(type).AppendU32(sequence).Append(rest).View(),
                       node_);
    }

private:
    platform::Socket socket_ = platform::Socket::Udp();
    Endpoint node_;
};

// The conversation, a turn at a time.
class Conversation : public testing::Test {
protected:
    std::vector<std::string> Turn(std::chrono::seconds after) {
        clock_.Advance(after);
        server_.RunTurn();
        return coordinator_.Drain();
    }

    void Register() {
        server_.Introduce(kNode, kLocal);
        ASSERT_EQ(Turn(4s).size(), 1U);
        server_.OnMessage({CACHE_MSG_REGISTER});
    }

    test::ManualClock clock_;
    Coordinator coordinator_;
    CacheFileMap files_{test::NewFolder() + "table"};
    CZelkServer server_{files_};
};

TEST_F(Conversation, OnlyTheRegistrationIsSentUntilItIsAccepted) {
    server_.QueueFileReport(CACHE_MSG_FILE_ADDED, kFile);
    server_.Introduce(kNode, kLocal);
    const std::vector registration{"0024040100000001" + kNodeHex + "0A01020314500000"};
    EXPECT_TRUE(Turn(3s).empty());
    EXPECT_EQ(Turn(1s), registration);

    coordinator_.Reply(CACHE_MSG_REGISTER, 1, test::Hex("000000000000 03"));
    EXPECT_EQ(Turn(4s), registration);

    coordinator_.Reply(CACHE_MSG_REGISTER, 1, Bytes(60'000));
    EXPECT_EQ(Turn(0s), std::vector{"0030040400000000" + kNodeHex + HashToHex(kFile)});
}

TEST_F(Conversation, ReportsGoTenATurnAndAreRepeatedUntilAnswered) {
    Register();
    for (int count = 0; count < 13; ++count) {
        server_.QueueFileReport(CACHE_MSG_FILE_DELETED, kFile);
    }
    for (const std::size_t expected : {10, 3, 0}) {
        EXPECT_EQ(Turn(0s).size(), expected);
    }
    coordinator_.Reply(CACHE_MSG_FILE_DELETED, 1);
    EXPECT_TRUE(Turn(5s).empty());
    EXPECT_EQ(Turn(1s).front(), "0030040500000002" + kNodeHex + HashToHex(kFile));
    EXPECT_EQ(Turn(0s).size(), 2U);
}

TEST_F(Conversation, AForgottenNodeRegistersAgainAndReportsAllItsFiles) {
    Register();
    files_.AddHit(kFile);
    coordinator_.Reply(CACHE_MSG_FILE_ADDED, 7, ByteBuffer().AppendZeros(20).AppendU8(2).View());
    coordinator_.Reply(CACHE_MSG_STATUS, 7, test::Hex("01"));
    EXPECT_TRUE(Turn(10s).empty());

    coordinator_.Reply(CACHE_MSG_STATUS, 7, test::Hex("02"));
    EXPECT_TRUE(Turn(10s).at(0).starts_with("00240401"));
    coordinator_.Reply(CACHE_MSG_REGISTER, 1);
    EXPECT_TRUE(Turn(0s).at(0).ends_with(HashToHex(kFile)));
}

TEST(CacheMsgQueue, HoldsABoundedNumberOfMessagesSentOrNot) {
    CacheMsgQueue queue;
    for (std::uint32_t sequence = 0; sequence <= CacheMsgQueue::kMaxMessages; ++sequence) {
        queue.QueueMessage({CACHE_MSG_FILE_ADDED, sequence});
        ASSERT_EQ(queue.TakeNextToSend().has_value(), sequence < CacheMsgQueue::kMaxMessages);
    }
    queue.DropAcknowledged(0);
    queue.QueueMessage({});
    EXPECT_TRUE(queue.TakeNextToSend());
}

TEST(CacheMsgQueue, AFullQueueStillTakesEveryDeletion) {
    CacheMsgQueue queue;
    for (std::uint32_t sequence = 0; sequence < CacheMsgQueue::kMaxMessages; ++sequence) {
        queue.QueueMessage({CACHE_MSG_FILE_ADDED, sequence});
    }
    const std::uint32_t later = CacheMsgQueue::kMaxMessages;
    for (const auto& [type, sequence] :
         std::vector<std::pair<CacheMsgType, std::uint32_t>>{{CACHE_MSG_FILE_DELETED, later},
                                                             {CACHE_MSG_FILE_ADDED, later + 1},
                                                             {CACHE_MSG_FILE_DELETED, later + 2}}) {
        queue.QueueMessage({type, sequence});
    }
    std::vector<std::uint32_t> last;
    while (const auto next = queue.TakeNextToSend()) {
        last.push_back(next->sequence);
    }
    EXPECT_EQ(last.size(), CacheMsgQueue::kMaxMessages + 2);
    EXPECT_EQ(std::vector(last.end() - 3, last.end()), (std::vector{later - 1, later, later + 2}));
}

TEST(CacheNode, ReportsItsStateAndAtTheStopUnregistersSavesAndFallsSilent) {
    test::ManualClock clock;
    Coordinator coordinator;
    const std::string folder = test::NewFolder() + "cacheData\\";
    CacheNode node;
    node.Init(folder, true);
    node.RecordHit(kFile);
    EXPECT_FALSE(node.TakeLeastPopular());

    node.Start(kNode, kLocal, {.minReservedDisk_G = 1 << 20, .autoCheckDelUnHot = false});
    node.Start({}, {}, {});
    clock.Advance(4s);
    EXPECT_EQ(coordinator.Next(), "0024040100000001" + kNodeHex + "0A01020314500000");
    coordinator.Reply(CACHE_MSG_REGISTER, 1);
    EXPECT_EQ(coordinator.Next(), "0030040400000000" + kNodeHex + HashToHex(kFile));
    coordinator.Reply(CACHE_MSG_FILE_ADDED, 0);

    clock.Advance(34s);
    std::string status = coordinator.Next();
    if (status.starts_with("00300404")) {  // the report was due again before its answer had been read
        status = coordinator.Next();
    }
    EXPECT_TRUE(status.starts_with("0024040300000002" + kNodeHex + "FFFFFFFE") && status.ends_with("0100"))
        << status;
    EXPECT_TRUE(test::WaitUntil([&] { return platform::PathExists(folder + "lastCheckTime.db"); }));

    node.RecordHit(kFile);
    node.Stop();
    EXPECT_EQ(coordinator.Drain(), std::vector(6, "001C040200000003" + kNodeHex));
    EXPECT_EQ(ParseCacheFileTable(AsBytes(test::FileText(folder + "hashFileList.db"))).at(0).hits, 2);

    node.Start(kNode, kLocal, {});
    node.RecordHit(kFile);
    node.ClearAll();
    EXPECT_FALSE(node.TakeLeastPopular());
    EXPECT_TRUE(platform::PathExists(folder + "hashFileList.db"));
}

TEST(CacheNode, AHandshakeDuringTheStopDoesNotWaitForTheTableToBeSaved) {
    std::atomic<bool> counted = false;
    bool othersWentOn = false;
    std::thread handshake;
    CacheNode node([&](std::string_view path, ByteSpan content) {
        handshake = std::thread([&] {
            node.RecordHit(kFile);
            counted = true;
        });
        othersWentOn = test::WaitUntil([&] { return counted.load(); });
        return CacheFileMap::WriteTable(path, content);
    });
    node.Init(test::NewFolder(), false);
    node.Start(kNode, kLocal, {});
    node.Stop();
    handshake.join();
    EXPECT_TRUE(othersWentOn);
}

TEST(CacheNode, ClearingForgetsEveryFileAndTheStoredTable) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "hashFileList.db", ByteBuffer().AppendHash(kFile).AppendZeros(12).View());
    CacheNode node;
    node.Init(folder, false);
    node.Start(kNode, kLocal, {});
    node.ClearAll();
    EXPECT_FALSE(node.TakeLeastPopular());
    EXPECT_FALSE(platform::PathExists(folder + "hashFileList.db"));
}

}  // namespace
}  // namespace vantrel::cache

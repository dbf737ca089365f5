// The small classes under a task, each on its own.
#include <filesystem>

#include "platform/file.h"
#include "server/task/data_file.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

TEST(Piece, AsksForTheLongestRunAndAtLastRepeatsTheOldestRequest) {
    ManualClock clock;
    CPiece piece(7, 6 * kBlockSize + 100, false);
    const auto expectNext = [&](std::uint32_t count, std::uint32_t block, std::uint32_t length, bool all) {
        const auto [range, allRequested] = piece.ReserveBlocks(count);
        EXPECT_EQ(range, (BlockRange{7, block * kBlockSize, length}));
        EXPECT_EQ(allRequested, all);
        clock.Advance(1ms);
    };
    piece.StoreBlockData(kBlockSize, Bytes(kBlockSize));
    expectNext(4, 2, 4 * kBlockSize, false);
    expectNext(4, 0, kBlockSize, false);
    expectNext(4, 6, 100, true);
    expectNext(4, 2, kBlockSize, true);
    expectNext(4, 3, kBlockSize, true);

    // A run takes in the stale requests behind it; they can also be repeated by themselves.
    clock.Advance(33s);
    piece.CancelBlocks(4 * kBlockSize, kBlockSize);
    expectNext(4, 4, 2 * kBlockSize + 100, true);
    expectNext(1, 0, kBlockSize, false);
}

TEST(Piece, KeepsOnlyWholeBlocksAndTheFirstCopyOfEach) {
    const Bytes content = Noise(40'000);
    const ByteSpan bytes = content;
    CPiece piece(0, 40'000, false);
    EXPECT_EQ(piece.StoreBlockData(1, bytes.first(kBlockSize)), 0U);
    EXPECT_EQ(piece.StoreBlockData(kBlockSize, bytes), 0U);
    EXPECT_EQ(piece.StoreBlockData(0xFFFFC000, bytes.first(kBlockSize)), 0U);
    EXPECT_EQ(piece.StoreBlockData(0, bytes.first(20'000)), kBlockSize);
    EXPECT_EQ(piece.StoreBlockData(0, Bytes(kBlockSize)), 0U);
    EXPECT_EQ(piece.StoreBlockData(kBlockSize, bytes.subspan(kBlockSize)), 40'000 - kBlockSize);
    ASSERT_TRUE(piece.IsComplete());
    EXPECT_EQ(piece.CopyOut(), content);
}

using PieceMap = EngineTest;

TEST_F(PieceMap, SavesTheSizeTheBitmapAndTheCount) {
    CPieceMap map("key");
    ASSERT_TRUE(map.Load({40'000, kBlockSize}));
    EXPECT_TRUE(map.SetPiece(0) && map.SetPiece(2));
    EXPECT_FALSE(map.SetPiece(2) || map.SetPiece(3));
    ASSERT_TRUE(map.Save());
    EXPECT_TRUE(Holds(ProgressFilePath("key"), Hex("409C000000000000 A0 405C000000000000")));

    map.CreateFull({10 * kBlockSize, kBlockSize});
    EXPECT_EQ(ToHex(map.Bitfield().View()), "FFC0");
}

TEST_F(PieceMap, BelievesOnlyTheBitsOfAFileForItsOwnSize) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"", 0},
        {"409C000000000000 A0", 23'616},
        {"409C000000000000 9F FFFFFFFFFFFFFFFF", 16'384},
        {"419C000000000000 E0 419C000000000000", 0},
        {"409C000000000000 E0 409C000000000000", 40'000},
    };
    for (const auto& [digits, downloaded] : cases) {
        PutFile(ProgressFilePath("key"), Hex(digits));
        CPieceMap map("key");
        ASSERT_TRUE(map.Load({40'000, kBlockSize}));
        EXPECT_EQ(map.DownloadedBytes(), downloaded) << digits;
        EXPECT_EQ(map.IsComplete(), downloaded == 40'000) << digits;
    }
}

TEST(PeerIdentity, ComesFromTheId) {
    const struct {
        std::string_view start;
        PeerKind kind;
        std::uint32_t version;
        bool largeBlocks;
    } cases[] = {{"ZELK1264", PEER_KIND_OWN, 1264, false},
                 {"ZELK12\0064", PEER_KIND_OWN, 0, true},
                 {"ZELK-123", PEER_KIND_OWN, 0, false},
                 {"ABCD1234", PEER_KIND_OTHER, 1234, false},
                 {"ABCD12\0064", PEER_KIND_OTHER, 0, false}};
    for (const auto& row : cases) {
        PeerId id;
        std::ranges::copy(AsBytes(row.start), id.bytes.begin());
        PeerIdentity identity;
        identity.SetPeerId(id);
        EXPECT_EQ(std::tie(identity.kind, identity.version, identity.largeBlocks),
                  std::tie(row.kind, row.version, row.largeBlocks));
    }
}

TEST(PeerGroup, APeerTakesItsShareOfTheRateWithIt) {
    const ConnKey first{.id = NewConnId()};
    const ConnKey second{.id = NewConnId()};
    CPeerGroup group;
    group.AddPeer(first, {}, std::nullopt);
    group.AddPeer(second, {}, std::nullopt);
    group.AddUploadedBytes(first, 1000);
    group.AddUploadedBytes(second, 500);
    group.AddUploadedBytes(second, -200);
    EXPECT_EQ(group.UploadRate(), 130U);
    EXPECT_EQ(group.FindPeer(second)->Status().uploadedBytes, 500U);

    group.AddPeer(first, {}, std::nullopt);
    EXPECT_EQ(group.UploadRate(), 30U);
    group.RemovePeer(second);
    EXPECT_EQ(group.UploadRate(), 0U);
}

TEST(PeerGroup, PurgesOnlyOldSilentStrangersAndOnlyWhenFull) {
    ManualClock clock;
    CPeerGroup group;
    const auto add = [&] {
        const ConnKey key{.id = NewConnId()};
        group.AddPeer(key, {}, std::nullopt);
        return key;
    };
    group.FindPeer(add())->SetKind(PEER_KIND_OWN);
    group.AddDownloadedBytes(add(), 1);
    const ConnKey silent = add();
    clock.Advance(61s);
    add();
    EXPECT_TRUE(group.PurgeIdlePeers(60, 5).empty());
    EXPECT_EQ(group.PurgeIdlePeers(60, 4), std::vector{silent});
}

TEST(Pacer, MakesUpForAShortDelayButNotForAStall) {
    ManualClock clock;
    Pacer pacer;
    const auto wait = [&] {
        int milliseconds = 0;
        for (; pacer.MustWait(); ++milliseconds) {
            clock.Advance(1ms);
        }
        return milliseconds;
    };
    pacer.SetLimit(100);
    EXPECT_EQ(wait(), 163);
    clock.Advance(63ms);
    pacer.Advance();
    EXPECT_EQ(wait(), 100);
    clock.Advance(2s);
    pacer.NoteBlock(65536);
    pacer.Advance();
    EXPECT_EQ(wait(), 655);
    pacer.Advance();
    pacer.SetLimit(0);
    EXPECT_EQ(wait(), 0);
}

TEST(ReadAheadBlock, ServesOnlyTheOffsetThatWasRead) {
    ASSERT_TRUE(AllocPeerMemPool(1));
    ReadAheadBlock block;
    Bytes copy;
    ASSERT_TRUE(block.Follow(0, 100, {}));
    block.Fill(0, [&](MutableByteSpan) {
        // The peer moves on while the first read is under way.
        EXPECT_FALSE(block.Copy(0, 100, copy));
        EXPECT_TRUE(block.Follow(600'000, 100, {}));
        block.Fill(600'000, [](MutableByteSpan) { return ADD_FAILURE() << "two fills at once", true; });
        return true;
    });
    EXPECT_FALSE(block.Copy(600'000, 100, copy));
    EXPECT_TRUE(block.Copy(0, 100, copy));
    FreePeerMemPool();
}

// A peer that asks once and then only keeps its connection must not keep a block out of the pool.
TEST(ReadAheadBlock, GoesBackToThePoolOnlyOnceUnusedForFiveSeconds) {
    ManualClock clock;
    ASSERT_TRUE(AllocPeerMemPool(1));
    ReadAheadBlock block;
    Bytes copy;
    ASSERT_TRUE(block.Follow(0, 100, {}));
    block.Fill(0, [&](MutableByteSpan) {
        // A block that a fill writes into stays, however long the read takes.
        clock.Advance(6s);
        EXPECT_FALSE(block.GiveBackIfIdle());
        return true;
    });
    clock.Advance(4s);
    EXPECT_TRUE(block.Copy(50, 50, copy));
    clock.Advance(4s);
    EXPECT_FALSE(block.GiveBackIfIdle());
    EXPECT_FALSE(GetPeerMemBlock());

    clock.Advance(1s);
    EXPECT_TRUE(block.GiveBackIfIdle());
    EXPECT_FALSE(block.Copy(50, 50, copy));
    EXPECT_FALSE(block.GiveBackIfIdle());
    PeerMemBlock taken = GetPeerMemBlock();
    EXPECT_TRUE(taken);

    // Asked again, it takes a block anew once there is one, and reads the window again.
    EXPECT_FALSE(block.Follow(0, 100, {}));
    taken.reset();
    EXPECT_TRUE(block.Follow(0, 100, {}));
    FreePeerMemPool();
}

TEST(PeerMemPool, AnAddressHoldsOnlyItsShareOnceAQuarterOfThePoolIsOut) {
    ASSERT_TRUE(AllocPeerMemPool(32));
    const Ipv4Address one(10, 0, 0, 1);
    const Ipv4Address other(10, 0, 0, 2);
    const auto take = [](Ipv4Address holder, std::vector<PeerMemBlock>& into) {
        while (PeerMemBlock block = GetPeerMemBlock(holder)) {
            into.push_back(std::move(block));
        }
        return into.size();
    };
    std::vector<PeerMemBlock> ofOne;
    std::vector<PeerMemBlock> ofOther;
    std::vector<PeerMemBlock> ofThird;
    // While three quarters are in, there is no share; past that, a sixteenth of the pool.
    EXPECT_EQ(take(one, ofOne), 9U);
    EXPECT_EQ(take(other, ofOther), 2U);
    EXPECT_EQ(take(Ipv4Address(10, 0, 0, 3), ofThird), 2U);
    // What one address gives back, another can have; the one over its share still gets none.
    ofOther.pop_back();
    EXPECT_FALSE(GetPeerMemBlock(one));
    EXPECT_TRUE(GetPeerMemBlock(other));
    ofOne.resize(1);
    EXPECT_EQ(take(one, ofOne), 6U);
    FreePeerMemPool();
}

// A data file writes at its partial name only what it made there, or what the last run left there as a
// plain file of one name. Whatever else lies there, a link or a second name of a published file that
// somebody put there after the download was added, stays as it is.
TEST(DataFile, WritesOnlyAPartialFileThatItMadeOrThatWasLeftForIt) {
    enum class There { Nothing, Leftover, PlainLater, HardLink, SymbolicLink };
    const struct {
        There there;
        // The entry lay there when the file was made, as it does at a resume.
        bool atTheLoad;
        bool written;
    } cases[] = {
        {There::Nothing, false, true},       {There::Leftover, true, true},
        {There::PlainLater, false, false},   {There::HardLink, false, false},
        {There::HardLink, true, false},
#ifndef _WIN32  // Wine cannot make a link to a file.
        {There::SymbolicLink, false, false}, {There::SymbolicLink, true, false},
#endif
    };
    const std::string content = "a provider's published file";
    for (const auto& [there, atTheLoad, written] : cases) {
        SCOPED_TRACE(static_cast<int>(there) * 2 + static_cast<int>(atTheLoad));
        const std::string folder = NewFolder();
        const std::string published = folder + "pub.mp4";
        PutFile(published, content);
        const std::string partial = PartialPathOf(folder + "x.mp4");
        const auto place = [&] {
            if (there == There::Leftover || there == There::PlainLater) {
                PutFile(partial, "left");
            } else if (there == There::HardLink) {
                std::filesystem::create_hard_link(platform::NativePath(published),
                                                  platform::NativePath(partial));
            } else if (there == There::SymbolicLink) {
                std::filesystem::create_symlink(platform::NativePath(published),
                                                platform::NativePath(partial));
            }
        };
        if (atTheLoad) {
            place();
        }
        CZelkFile file(folder + "x.mp4", 8, false);
        if (!platform::IsMissing(partial)) {
            file.AdoptLeftover();
        }
        if (!atTheLoad) {
            place();
        }
        EXPECT_EQ(file.Write(0, AsBytes("12345678")), written);
        EXPECT_EQ(platform::ReadWholeFile(published), ToBytes(AsBytes(content)));
        if (written) {
            EXPECT_EQ(platform::ReadWholeFile(partial), ToBytes(AsBytes("12345678")));
        }
    }
}

}  // namespace
}  // namespace vantrel::test

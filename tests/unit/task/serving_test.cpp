/*
 * Checks which byte ranges a task gives to a peer: only what is present, and, for a connection
 * made by AddSeed, also what an earlier request read ahead into memory.
 */
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using Serving = EngineTest;

TEST_F(Serving, ARequestMustLieInsideWhatIsPresent) {
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    tasks_->UpdateAvailableEnd(hash, 44 * kPiece);
    Feed(hash, content_, 3);
    EXPECT_EQ(Serve(hash, {}, {44, 7, kPiece + 993}), Slice(content_, 44 * kPiece + 7, kPiece + 993));
    // The first range ends one byte past the content. Index 0x20000 times a piece of 32768 bytes
    // is 2^32, which would wrap to offset 0 in 32 bits. The last one reaches a byte into piece 1,
    // which is missing.
    for (const BlockRange& request :
         {BlockRange{45, 0, 1001}, {46, 0, 1}, {0x20000, 0, 1}, {0, 0, 0}, {0, kPiece - 1, 2}}) {
        EXPECT_FALSE(Serve(hash, {}, request)) << request.index;
    }

    using enum ReadResult::Status;
    Bytes buffer(2000);
    // A read that starts inside the content is cut at its end: 1000 of 2000 bytes.
    EXPECT_EQ(tasks_->ReadContent(hash, 45 * kPiece, buffer).bytes, 1000U);
    EXPECT_EQ(tasks_->ReadContent(hash, kPiece, buffer).status, NotPresent);
    EXPECT_EQ(tasks_->ReadContent(hash, content_.size(), buffer).status, PastEnd);
}

TEST_F(Serving, AFileThatHasShrunkGivesAFailureAndNoBytes) {
    const InfoHash hash = Publish(path_, content_);
    PutFile(path_, Slice(content_, 0, 100));
    EXPECT_FALSE(Serve(hash, {}, {0, 0, 200}));
}

TEST_F(Serving, FollowingRequestsComeFromTheReadAheadBlock) {
    ASSERT_TRUE(AllocPeerMemPool(1));
    const InfoHash hash = Publish(path_, content_);
    const ConnKey conn = AddSeed(hash);
    Serve(hash, conn, {3, 0, kBlockSize});

    // From here on the disk can give nothing.
    disk_.refusing = true;
    // The block read ahead covers indexes 3 to 34, so one byte more, or index 2, needs the disk.
    // Refused requests do not count as uploaded.
    EXPECT_EQ(Serve(hash, conn, {34, 1, kBlockSize - 1}),
              Slice(content_, 34 * kBlockSize + 1, kBlockSize - 1));
    EXPECT_FALSE(Serve(hash, conn, {34, 1, kBlockSize}));
    EXPECT_FALSE(Serve(hash, conn, {2, 0, kBlockSize}));
    EXPECT_EQ(tasks_->FindTask(hash)->Summary().uploadedBytes, 2 * kBlockSize - 1);
}

TEST_F(Serving, ReadingAheadNeverMakesUpPiecesThatAreMissing) {
    ASSERT_TRUE(AllocPeerMemPool(1));
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    Feed(hash, content_, 2);
    const ConnKey conn = AddSeed(hash);
    EXPECT_TRUE(Serve(hash, conn, {0, 0, kBlockSize}));
    EXPECT_FALSE(Serve(hash, conn, {2, 0, kBlockSize}));
}

}  // namespace
}  // namespace vantrel::test

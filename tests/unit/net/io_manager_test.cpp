#include "server/net/io_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "server/net/drive_io_worker.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::WaitUntil;

constexpr std::size_t kContentSize = 100'000;

// A task whose disk stands still until it is let go.
class SlowStorage : public ITaskStorage {
public:
    bool WriteTaskData(const InfoHash&, std::uint64_t offset, MutableByteSpan data) override {
        Enter();
        if (offset + data.size() > content.size()) {
            return false;
        }
        std::ranges::copy(data, content.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::size_t ReadTaskData(const InfoHash&, std::uint64_t offset, MutableByteSpan buffer) override {
        Enter();
        const std::size_t count = std::min(buffer.size(), content.size() - offset);
        std::ranges::copy(ByteSpan(content).subspan(offset, count), buffer.begin());
        return count;
    }
    // A write of `finishingOffset` then lets go of the drive until `finished` is set, as the last
    // piece of a download does while its files are compared.
    bool WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data,
                       IDriveSlot& slot) override {
        const bool written = WriteTaskData(hash, offset, data);
        if (offset == finishingOffset) {
            slot.Release();
            finishing = true;
            finished.Wait();
            sawStopping = slot.Stopping();
            slot.Retake();
        }
        return written;
    }
    void ReadTaskDataToPeerCache(const IoRequest&) override { ++readAheads; }

    std::uint64_t finishingOffset = UINT64_MAX;
    std::atomic<bool> finishing = false;
    std::atomic<bool> sawStopping = false;
    platform::Event finished{platform::Event::Mode::ManualReset};

    Bytes content = test::Noise(kContentSize);
    platform::Event disk{platform::Event::Mode::ManualReset};
    std::atomic<int> started = 0;
    std::atomic<int> readAheads = 0;

private:
    void Enter() {
        ++started;
        disk.Wait();
    }
};

struct Peer : RefCountedObject {
    explicit Peer(std::atomic<bool>& flag) : gone(flag) {}
    ~Peer() override { gone = true; }
    std::atomic<bool>& gone;
};

class DiskIo : public testing::Test {
protected:
    DiskIo() { io.Start(storage); }
    ~DiskIo() override {
        storage.disk.Set();
        io.Stop();
        GetCacheLibrary().Attach({});
    }

    bool Read(std::uint64_t offset, std::uint32_t length = 100, char drive = 'D') {
        IoRequest request{.op = IO_OP_READ, .length = length, .offset = offset};
        return io.Post(request, drive);
    }
    bool Write(std::uint64_t offset, const Bytes& data = Bytes(10)) {
        IoRequest request{.op = IO_OP_WRITE, .offset = offset, .data = data};
        return io.Post(request, 'D');
    }
    void StallOnAWrite() {
        ASSERT_TRUE(Write(0));
        ASSERT_TRUE(WaitUntil([&] { return storage.started == 1; }));
    }
    IoRequest Next() {
        std::optional<IoRequest> request;
        while (!(request = io.PopCompleted())) {
            io.GetCompletionEvent().Wait();
        }
        return std::move(*request);
    }
    static int CountTaken(const std::function<bool()>& post) {
        int count = 0;
        while (count < 5000 && post()) {
            ++count;
        }
        return count;
    }

    SlowStorage storage;
    CIomgr io;
};

TEST_F(DiskIo, ARequestIsDoneOnlyWhenAllOfItWasTransferred) {
    storage.disk.Set();
    ASSERT_TRUE(Read(500, 40'000, 'd'));
    const IoRequest whole = Next();
    EXPECT_EQ(whole.result, IO_DONE);
    EXPECT_TRUE(std::ranges::equal(whole.data, ByteSpan(storage.content).subspan(500, 40'000)));

    ASSERT_TRUE(Read(kContentSize - 99));
    EXPECT_EQ(Next().result, IO_FAILED);
    ASSERT_TRUE(Write(kContentSize));
    EXPECT_EQ(Next().result, IO_FAILED);
}

TEST_F(DiskIo, FinishedReadsThatNobodyTakesHoldBoundedMemory) {
    constexpr int kReads = 1000;
    constexpr int kFitting = CIomgr::kMaxCompletedBytes / kContentSize;
    storage.disk.Set();
    for (int count = 0; count < kReads; ++count) {
        ASSERT_TRUE(Read(0, kContentSize));
    }
    ASSERT_TRUE(WaitUntil([&] { return storage.started > kFitting; }));
    for (int taken = 0; taken < kReads; ++taken) {
        ASSERT_LE(storage.started, taken + kFitting + 2 * DriveIoWorker::kMaxReadsInFlight);
        ASSERT_EQ(Next().result, IO_DONE);
    }

    for (int count = 0; count < 3; ++count) {
        io.PushCompleted({.data = Bytes(CIomgr::kMaxCompletedBytes)});
    }
    for (const IoResult expected : {IO_DONE, IO_DONE, IO_FAILED}) {
        EXPECT_EQ(Next().result, expected);
    }
}

TEST_F(DiskIo, ARefusedRequestStaysWithTheCaller) {
    IoRequest request{.op = IO_OP_WRITE, .data = Bytes(10)};
    EXPECT_FALSE(io.Post(request, 'Q'));
    io.Stop();
    EXPECT_FALSE(io.Post(request, 'D'));
    EXPECT_EQ(request.data.size(), 10U);
}

TEST_F(DiskIo, EachDriveRuns24ReadsAndEveryReadCompletesOnce) {
    for (int offset = 0; offset < 300; ++offset) {
        ASSERT_TRUE(Read(offset));
    }
    ASSERT_TRUE(WaitUntil([&] { return storage.started >= 24; }));
    ASSERT_TRUE(Read(300, 100, 'E'));
    ASSERT_TRUE(WaitUntil([&] { return storage.started >= 25; }));
    // All but the 24 of the first drive still wait, which the room left in its queue shows.
    const int further = CountTaken([&] { return Read(301); });
    EXPECT_EQ(further, 4096 - (300 - 24));

    storage.disk.Set();
    std::map<std::uint64_t, int> completions;
    for (int i = 0; i < 301 + further; ++i) {
        ++completions[Next().offset];
    }
    io.Stop();
    EXPECT_FALSE(io.PopCompleted());
    EXPECT_EQ(completions.size(), 302U);
    EXPECT_EQ(completions[301], further);
}

TEST_F(DiskIo, AReadSeesTheWritesPostedBeforeIt) {
    StallOnAWrite();
    const Bytes fresh = test::Noise(100, 7);
    ASSERT_TRUE(Write(1000, fresh));
    ASSERT_TRUE(Read(1000));
    storage.disk.Set();
    Next();
    Next();
    EXPECT_EQ(Next().data, fresh);
}

TEST_F(DiskIo, OnlyACacheNodeRefusesEarly) {
    const CacheLibrary::Exports cacheRole{.init = [](const std::int32_t*) { return 0; }};
    GetCacheLibrary().Attach(cacheRole);
    StallOnAWrite();
    for (int writes = 1; writes < 100; ++writes) {
        ASSERT_TRUE(Write(0));
    }
    EXPECT_EQ(CountTaken([&] { return Read(0); }), 301);
    EXPECT_EQ(CountTaken([&] { return Write(0); }), 30);

    GetCacheLibrary().Attach({});
    EXPECT_EQ(CountTaken([&] { return Write(0); }), 5000);
}

TEST_F(DiskIo, ACacheNodeQueues200Writes) {
    GetCacheLibrary().Attach({.init = [](const std::int32_t*) { return 0; }});
    EXPECT_EQ(CountTaken([&] { return Write(0); }), 200);
}

TEST_F(DiskIo, AReadAheadWaitsForTheMainQueueAndLeavesNoCompletion) {
    StallOnAWrite();
    std::atomic<bool> peerGone = false;
    EXPECT_TRUE(io.PostIdle({.owner = MakeRef<Peer>(peerGone)}, 'D'));
    EXPECT_EQ(CountTaken([&] { return io.PostIdle({}, 'D'); }), 200);
    EXPECT_FALSE(peerGone);
    EXPECT_EQ(storage.readAheads, 0);

    storage.disk.Set();
    ASSERT_TRUE(WaitUntil([&] { return peerGone.load(); }));
    io.Stop();
    EXPECT_EQ(storage.readAheads, 1);
    EXPECT_EQ(Next().op, IO_OP_WRITE);
    EXPECT_FALSE(io.PopCompleted());
}

TEST_F(DiskIo, StopLosesNoQueuedWrite) {
    StallOnAWrite();
    const Bytes fresh = test::Noise(100, 7);
    ASSERT_TRUE(Write(1000, fresh));
    std::jthread stopper([&] { io.Stop(); });
    ASSERT_TRUE(WaitUntil([&] { return !Read(0); }));
    storage.disk.Set();
    stopper.join();
    EXPECT_TRUE(std::ranges::equal(fresh, ByteSpan(storage.content).subspan(1000, 100)));
}

TEST_F(DiskIo, AWriteThatLetsGoOfTheDriveLetsItsReadsAndWritesRunUntilItTakesItBack) {
    storage.disk.Set();
    storage.finishingOffset = 0;
    ASSERT_TRUE(Write(0));
    ASSERT_TRUE(WaitUntil([&] { return storage.finishing.load(); }));
    ASSERT_TRUE(Read(500));
    ASSERT_TRUE(Write(600));
    EXPECT_EQ(Next().op, IO_OP_READ);
    EXPECT_EQ(Next().offset, 600U);

    storage.finished.Set();
    const IoRequest last = Next();
    EXPECT_EQ(std::tie(last.offset, last.result), std::make_tuple(0U, IO_DONE));
    EXPECT_FALSE(storage.sawStopping);
}

TEST_F(DiskIo, AStopTellsAWriteThatLetGoOfTheDriveToGiveUp) {
    storage.disk.Set();
    storage.finishingOffset = 0;
    ASSERT_TRUE(Write(0));
    ASSERT_TRUE(WaitUntil([&] { return storage.finishing.load(); }));
    storage.disk.Reset();
    ASSERT_TRUE(Write(1000));
    ASSERT_TRUE(WaitUntil([&] { return storage.started == 2; }));
    ASSERT_TRUE(Read(0));
    std::jthread stopper([&] { io.Stop(); });
    // The read waited behind the second write, and fails when the stop begins.
    EXPECT_EQ(Next().result, IO_FAILED);

    storage.disk.Set();
    storage.finished.Set();
    stopper.join();
    EXPECT_TRUE(storage.sawStopping);
    EXPECT_EQ(Next().result, IO_DONE);
    EXPECT_EQ(Next().result, IO_DONE);
}

TEST_F(DiskIo, WritesThatWaitForTheDriveFirstStopTheAskingAndThenAreRefused) {
    StallOnAWrite();
    const Bytes mebibyte(1 << 20);
    std::vector<bool> roomBeforeEach;
    do {
        roomBeforeEach.push_back(io.HasRoomForWrites('d'));
    } while (roomBeforeEach.size() < 1000 && Write(0, mebibyte));
    // The stalled write holds 10 bytes.
    EXPECT_EQ(std::ranges::count(roomBeforeEach, true), 64);
    EXPECT_EQ(roomBeforeEach.size(), 128U);
    EXPECT_TRUE(Read(0)) << "reads are not held back";
    GetCacheLibrary().Attach({.init = [](const std::int32_t*) { return 0; }});
    EXPECT_TRUE(io.HasRoomForWrites('D')) << "a cache node keeps its own limits";
    GetCacheLibrary().Attach({});

    storage.disk.Set();
    for (int completion = 0; completion < 129; ++completion) {
        Next();
    }
    EXPECT_TRUE(io.HasRoomForWrites('D'));
    EXPECT_TRUE(Write(0, mebibyte));
}

TEST_F(DiskIo, AStopWritesForTenSecondsAndLeavesTheRestUnwritten) {
    ManualClock clock;
    StallOnAWrite();
    const Bytes before = storage.content;
    ASSERT_TRUE(Write(1000, test::Noise(100, 7)));
    ASSERT_TRUE(Read(0));
    std::jthread stopper([&] { io.Stop(); });
    // The read fails at once, without waiting for the drive.
    const IoRequest read = Next();
    EXPECT_EQ(read.op, IO_OP_READ);
    EXPECT_EQ(read.result, IO_FAILED);

    clock.Advance(10s);
    storage.disk.Set();
    stopper.join();
    std::map<std::uint64_t, IoResult> writes;
    while (const std::optional<IoRequest> write = io.PopCompleted()) {
        writes[write->offset] = write->result;
    }
    EXPECT_EQ(writes, (std::map<std::uint64_t, IoResult>{{0, IO_DONE}, {1000, IO_FAILED}}));
    EXPECT_EQ(storage.started, 1);
    EXPECT_TRUE(std::ranges::equal(ByteSpan(storage.content).subspan(1000), ByteSpan(before).subspan(1000)));
}

// A drive worker on its own, whose threads come from the test.
class DriveThreads : public testing::Test {
protected:
    DriveThreads() {
        SetLogSink([this](std::string_view line) {
            const std::lock_guard lock(mutex);
            log.emplace_back(line);
        });
    }
    ~DriveThreads() override {
        storage.disk.Set();
        worker.reset();
        SetLogSink(nullptr);
    }
    std::size_t Completions() {
        const std::lock_guard lock(mutex);
        return completed.size();
    }

    SlowStorage storage;
    std::atomic<bool> systemHasThreads = false;
    std::mutex mutex;
    std::vector<IoRequest> completed;
    std::vector<std::string> log;
    std::optional<DriveIoWorker> worker{
        std::in_place, storage,
        [this](IoRequest request) {
            const std::lock_guard lock(mutex);
            completed.push_back(std::move(request));
        },
        [this](std::function<void()> body) {
            if (!systemHasThreads) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        }};
};

TEST_F(DriveThreads, ARequestThatGetsNoThreadIsRefusedAndTheWorkerGoesOn) {
    storage.disk.Set();
    const struct {
        const char* what;
        IoOp op;
        bool idle;
    } kinds[] = {
        {"read", IO_OP_READ, false}, {"write", IO_OP_WRITE, false}, {"read-ahead", IO_OP_READ, true}};
    for (const auto& kind : kinds) {
        IoRequest request{.op = kind.op, .length = 10, .data = Bytes(kind.op == IO_OP_WRITE ? 10 : 0)};
        EXPECT_FALSE(kind.idle ? worker->PostIdle(request) : worker->Post(request)) << kind.what;
        EXPECT_EQ(request.length, 10U) << kind.what;
        EXPECT_EQ(request.data.size(), kind.op == IO_OP_WRITE ? 10U : 0U) << kind.what;
    }
    {
        const std::lock_guard lock(mutex);
        // One line for the three: the others fall within the throttle's period.
        ASSERT_EQ(log.size(), 1U);
        EXPECT_TRUE(log[0].starts_with("ERROR ")) << log[0];
    }
    EXPECT_EQ(Completions(), 0U);

    systemHasThreads = true;
    IoRequest read{.op = IO_OP_READ, .length = 10};
    ASSERT_TRUE(worker->Post(read));
    ASSERT_TRUE(WaitUntil([&] { return Completions() == 1; }));
    worker.reset();
    EXPECT_EQ(completed.at(0).result, IO_DONE);
}

}  // namespace
}  // namespace vantrel

#include <gtest/gtest.h>

#include "common/lock.h"
#include "platform/event.h"
#include "server/admin/share_task_mgr.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Writes down what it is asked. "known" is published already, "bad" cannot be, and "slow" takes until
// released.
class RecordingPublisher : public IPublisher {
public:
    std::optional<InfoHash> FindPublished(const std::string& path) override {
        return path == "known" ? std::optional(InfoHash{}) : std::nullopt;
    }
    std::optional<InfoHash> Publish(const std::string& path) override {
        Note(path);
        if (path == "slow") {
            release.Wait();
        }
        return path == "bad" ? std::nullopt : std::optional(InfoHash{});
    }
    void Retract(const InfoHash&) override { Note("retract"); }
    void ShareLink(const LinkShareItem& item, const InfoHash&) override { Note("link " + item.sourceUrl); }

    Texts WaitFor(std::size_t count) {
        EXPECT_TRUE(test::WaitUntil([&] { return calls_.Get().size() >= count; }));
        return calls_.Get();
    }

    platform::Event release;

private:
    void Note(const std::string& call) {
        Texts calls = calls_.Get();
        calls.push_back(call);
        calls_.Set(calls);
    }

    Guarded<Texts> calls_;
};

TEST(ShareQueue, PublishesEachPathOnceInByteOrder) {
    RecordingPublisher publisher;
    CShareTaskMgr queue(publisher, 0ms);
    queue.AddPaths({"b", "\xD6\xD0", "ab", "known", "a", "b", "D:\\x\\1", "D:\\x\\y\\2|ad"});
    queue.RemovePaths("\\x\\");
    EXPECT_EQ(queue.GetProgress().batchCount, 8U);
    EXPECT_EQ(queue.GetProgress().queuedCount, 5U);

    queue.Start();
    EXPECT_EQ(publisher.WaitFor(4), (Texts{"a", "ab", "b", "\xD6\xD0"}));
}

TEST(ShareQueue, APassTakesOnePathAndOneLinkAndTheStopDoesNotWaitOutThePause) {
    RecordingPublisher publisher;
    CShareTaskMgr queue(publisher, 24h);
    queue.AddPaths({"a", "b"});
    queue.AddLinkShare({.path = "c", .sourceUrl = "first"});
    queue.AddLinkShare({.path = "c", .sourceUrl = "second"});
    queue.Start();
    publisher.WaitFor(3);
    queue.Stop();
    EXPECT_EQ(publisher.WaitFor(0), (Texts{"a", "c", "link first"}));
}

TEST(ShareQueue, OnlyALinkWhoseFileIsPublishedIsReported) {
    RecordingPublisher publisher;
    CShareTaskMgr queue(publisher, 0ms);
    queue.AddLinkShare({.path = "bad", .sourceUrl = "1"});
    queue.AddLinkShare({.path = "known", .sourceUrl = "2"});
    queue.Start();
    EXPECT_EQ(publisher.WaitFor(2), (Texts{"bad", "link 2"}));
}

TEST(ShareQueue, AFileWithdrawnWhileItIsHashedDoesNotStayPublished) {
    RecordingPublisher publisher;
    CShareTaskMgr queue(publisher, 0ms);
    queue.Start();
    queue.AddPaths({"slow", "then"});
    publisher.WaitFor(1);
    queue.RemovePaths("slow");
    publisher.release.Set();
    EXPECT_EQ(publisher.WaitFor(3), (Texts{"slow", "retract", "then"}));
}

}  // namespace
}  // namespace vantrel

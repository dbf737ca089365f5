#include "console/model/server_link.h"

#include <gtest/gtest.h>

#include "tests/unit/support/support.h"

namespace vantrel::console {
namespace {

TEST(ServerLink, FollowsTheServerUpAndDown) {
    std::atomic<bool> serverUp = false;
    std::atomic<int> attempts = 0;
    std::atomic<int> connections = 0;
    ServerLink link;
    link.Start({.requestStatus =
                    [&](netlib::ServerStatus& status) {
                        status.taskCount = 7;
                        return serverUp ? netlib::NET_OK : netlib::NET_ERR_RECEIVE;
                    },
                .connect = [&] { return ++attempts > 0 && serverUp; },
                .onConnected = [&] { ++connections; }});
    const auto pollUntil = [&](const std::function<bool()>& condition) {
        return test::WaitUntil([&] {
            link.PollServerStatus();
            return condition();
        });
    };

    ASSERT_TRUE(pollUntil([&] { return attempts >= 2; }));
    EXPECT_FALSE(link.Connected());

    serverUp = true;
    ASSERT_TRUE(pollUntil([&] { return link.Status().taskCount == 7; }));
    EXPECT_TRUE(link.Connected());

    serverUp = false;
    link.PollServerStatus();
    EXPECT_FALSE(link.Connected());

    serverUp = true;
    ASSERT_TRUE(pollUntil([&] { return connections == 2; }));
}

TEST(ServerLink, AnAttemptBlocksNoPollAndIsWaitedForAtTheEnd) {
    platform::Event begun;
    platform::Event mayEnd;
    std::atomic<int> ended = 0;
    ServerLink link;
    link.Start({.connect = [&] {
        begun.Set();
        mayEnd.Wait();
        ++ended;
        return false;
    }});
    link.PollServerStatus();
    begun.Wait();
    link.PollServerStatus();

    mayEnd.Set();
    link.Stop();
    EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace vantrel::console

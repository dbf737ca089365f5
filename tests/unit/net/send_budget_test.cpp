#include "server/net/send_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

constexpr std::int64_t kBudget = 1 << 20;
constexpr std::int64_t kRead = 16 << 10;

Ipv4Address Nth(int n) {
    return {10, 0, static_cast<std::uint8_t>(n / 250), static_cast<std::uint8_t>(1 + n % 250)};
}

// Hosts that ask whenever they may and never read: all together they hold about the budget, however
// many they are, and however long they keep asking.
TEST(SendBudget, HostsThatNeverReadTogetherHoldAboutTheBudget) {
    for (const int hosts : {1, 2, 8, 300}) {
        SCOPED_TRACE(hosts);
        SendBudget budget(kBudget);
        for (int round = 0; round < 1000; ++round) {
            for (int host = 0; host < hosts; ++host) {
                if (!budget.IsOverdrawn(Nth(host))) {
                    budget.Add(Nth(host), kRead);
                }
            }
        }
        EXPECT_GT(budget.HeldBytes(), kBudget);
        EXPECT_LE(budget.HeldBytes(), kBudget + hosts * kRead);
        for (int host = 0; host < hosts; ++host) {
            EXPECT_TRUE(budget.IsOverdrawn(Nth(host))) << host;
        }
    }
}

TEST(SendBudget, PastItOneThatHoldsLittleIsStillServed) {
    SendBudget budget(kBudget);
    const Ipv4Address hoarders[] = {Nth(0), Nth(1)};
    const Ipv4Address slow = Nth(2);
    budget.Add(slow, kRead);
    budget.Add(hoarders[0], kBudget / 2);
    budget.Add(hoarders[1], kBudget / 2);
    ASSERT_GT(budget.HeldBytes(), kBudget);

    EXPECT_TRUE(budget.IsOverdrawn(hoarders[0]));
    EXPECT_TRUE(budget.IsOverdrawn(hoarders[1]));
    EXPECT_FALSE(budget.IsOverdrawn(slow));
    EXPECT_FALSE(budget.IsOverdrawn(Nth(3)));

    // One that drains below its share is served again before all are back within the budget.
    budget.Add(hoarders[0], -kBudget / 2 + kRead);
    budget.Add(hoarders[1], kBudget / 2);
    ASSERT_GT(budget.HeldBytes(), kBudget);
    EXPECT_FALSE(budget.IsOverdrawn(hoarders[0]));
    EXPECT_TRUE(budget.IsOverdrawn(hoarders[1]));

    // Within the budget all are served, and one that holds nothing is forgotten.
    budget.Add(hoarders[1], -kBudget);
    EXPECT_LE(budget.HeldBytes(), kBudget);
    EXPECT_FALSE(budget.IsOverdrawn(hoarders[1]));
    budget.Add(hoarders[1], -budget.HeldBy(hoarders[1]));
    EXPECT_EQ(budget.HeldBy(hoarders[1]), 0);
    EXPECT_EQ(budget.HeldBytes(), 2 * kRead);
}

}  // namespace
}  // namespace vantrel

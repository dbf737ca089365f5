#include "server/net/send_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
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

// Hosts that never read and come one after another: each takes what it may while it is the newest,
// and keeps it. Those that came late must not add up to a multiple of the budget, and the last is
// still served. Asked both ways: a read at a time while not overdrawn, and as much as the room says.
TEST(SendBudget, HostsThatComeOneAfterAnotherHoldTheBudgetAndTheirAllowance) {
    const auto byOverdrawn = [](SendBudget& budget, Ipv4Address host) {
        while (!budget.IsOverdrawn(host)) {
            budget.Add(host, kRead);
        }
    };
    const auto byRoom = [](SendBudget& budget, Ipv4Address host) {
        while (budget.Room(host) >= kRead) {
            budget.Add(host, kRead);
        }
    };
    for (const auto& [name, ask] : {std::pair{"overdrawn", +byOverdrawn}, std::pair{"room", +byRoom}}) {
        for (const int hosts : {2, 8, 16, 300}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(hosts));
            SendBudget budget(kBudget);
            for (int host = 0; host < hosts; ++host) {
                ask(budget, Nth(host));
                const std::int64_t allowance = std::min(kBudget / (host + 1), SendBudget::kMostPastBudget);
                EXPECT_GE(budget.HeldBy(Nth(host)), host == 0 ? kBudget : allowance / kRead * kRead);
            }
            EXPECT_LE(budget.HeldBytes(), kBudget + kRead + (hosts - 1) * SendBudget::kMostPastBudget);
            EXPECT_GE(budget.Room(Nth(hosts)), std::min(kBudget / (hosts + 1), SendBudget::kMostPastBudget));
        }
    }
}

// Within the budget the room has no bound; past it, it is what is left of the allowance.
TEST(SendBudget, PastTheBudgetTheRoomIsWhatIsLeftOfTheAllowance) {
    constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();
    SendBudget budget(kBudget);
    EXPECT_EQ(budget.Room(Nth(0)), kUnbounded);
    budget.Add(Nth(0), kBudget);
    EXPECT_EQ(budget.Room(Nth(0)), kUnbounded);
    budget.Add(Nth(1), kRead);
    EXPECT_EQ(budget.Room(Nth(0)), 0);
    EXPECT_EQ(budget.Room(Nth(1)), SendBudget::kMostPastBudget - kRead);
    EXPECT_EQ(budget.Room(Nth(2)), SendBudget::kMostPastBudget);
    budget.Add(Nth(1), SendBudget::kMostPastBudget);
    EXPECT_EQ(budget.Room(Nth(1)), 0);
    // Many holders make the even share the smaller.
    for (int host = 3; host < 100; ++host) {
        budget.Add(Nth(host), 1);
    }
    EXPECT_EQ(budget.Room(Nth(100)), kBudget / 100);
    budget.Add(Nth(0), -kBudget);
    EXPECT_EQ(budget.Room(Nth(1)), kUnbounded);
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

// Far past is more than the allowance and the most that an address holds past the budget beyond it.
// A reader stays within its allowance and a few small answers, so it never gets there.
TEST(SendBudget, FarPastItsAllowanceIsWhatNoReaderHolds) {
    // So large that the allowance is the most past the budget.
    constexpr std::int64_t kLarge = std::int64_t{64} << 20;
    constexpr std::int64_t kAllowance = SendBudget::kMostPastBudget;
    const struct {
        const char* what;
        std::int64_t others;
        std::int64_t held;
        bool farPast;
    } cases[] = {
        {"within the budget, however much", 0, kLarge, false},
        {"past it, at its allowance", kLarge, kAllowance, false},
        {"past it, a few answers beyond", kLarge, kAllowance + (16 << 10), false},
        {"past it, at the most beyond", kLarge, 2 * kAllowance, false},
        {"past it, a byte more", kLarge, 2 * kAllowance + 1, true},
        {"past it by its own bytes alone", 0, kLarge + 1, true},
        {"past it, holding nothing", kLarge + 1, 0, false},
    };
    for (const auto& [what, others, held, farPast] : cases) {
        SCOPED_TRACE(what);
        SendBudget budget(kLarge);
        budget.Add(Nth(1), others);
        budget.Add(Nth(0), held);
        EXPECT_EQ(budget.IsFarPastAllowance(Nth(0)), farPast);
    }
}

}  // namespace
}  // namespace vantrel

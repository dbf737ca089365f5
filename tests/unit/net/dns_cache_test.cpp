#include "server/net/dns_cache.h"

#include <gtest/gtest.h>

#include "platform/event.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

DnsAnswer Settled(CDNSCache& cache, std::string_view host) {
    EXPECT_TRUE(test::WaitUntil([&] { return cache.Lookup(host).status != DnsStatus::Pending; }));
    return cache.Lookup(host);
}

TEST(DnsCache, NeverWaitsForTheResolverAndAsksItOnceForEachName) {
    platform::Event answer(platform::Event::Mode::ManualReset);
    std::atomic<int> questions = 0;
    CDNSCache cache([&](std::string_view host) {
        ++questions;
        answer.Wait();
        return host == "known" ? std::optional(Ipv4Address(10, 1, 2, 3)) : std::nullopt;
    });

    EXPECT_EQ(cache.Lookup("known").status, DnsStatus::Pending);
    EXPECT_TRUE(test::WaitUntil([&] { return questions == 1; }));
    EXPECT_EQ(cache.Lookup("known").status, DnsStatus::Pending);
    EXPECT_EQ(cache.Lookup("unknown").status, DnsStatus::Pending);

    answer.Set();
    EXPECT_EQ(Settled(cache, "known").address, Ipv4Address(10, 1, 2, 3));
    EXPECT_EQ(Settled(cache, "unknown").status, DnsStatus::Failed);
    EXPECT_EQ(questions, 2);
}

TEST(DnsCache, TheAnswersOfBlockingResolversAreFailures) {
    for (const char* host : {"127.0.0.1", "1.1.1.1", "255.255.255.255"}) {
        EXPECT_EQ(Settled(GetDNSCache(), host).status, DnsStatus::Failed) << host;
    }
    EXPECT_EQ(Settled(GetDNSCache(), "127.0.0.2").status, DnsStatus::Resolved);
}

}  // namespace
}  // namespace vantrel

/*
 * Tests CDNSCache with resolvers and thread makers supplied by the test, and then the shared cache
 * from GetDNSCache. Lookup answers at once and leaves the resolving to another thread, so Settled
 * polls until a name is no longer pending.
 */
#include "server/net/dns_cache.h"

#include <gtest/gtest.h>

#include <system_error>

#include "platform/event.h"
#include "server/util/log.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

DnsAnswer Settled(CDNSCache& cache, std::string_view host) {
    EXPECT_TRUE(test::WaitUntil([&] { return cache.Lookup(host).status != DnsStatus::Pending; }));
    return cache.Lookup(host);
}

TEST(DnsCache, NeverWaitsForTheResolverAndAsksItOnceForEachName) {
    // Manual reset matters: a single Set has to release the threads of both names.
    platform::Event answer(platform::Event::Mode::ManualReset);
    std::atomic<int> questions = 0;
    CDNSCache cache([&](std::string_view host) {
        ++questions;
        answer.Wait();
        return host == "known" ? std::optional(Ipv4Address(10, 1, 2, 3)) : std::nullopt;
    });

    EXPECT_EQ(cache.Lookup("known").status, DnsStatus::Pending);
    // This waits until the resolver is running and blocked, so the next lookup meets a question
    // that is still open.
    EXPECT_TRUE(test::WaitUntil([&] { return questions == 1; }));
    EXPECT_EQ(cache.Lookup("known").status, DnsStatus::Pending);
    EXPECT_EQ(cache.Lookup("unknown").status, DnsStatus::Pending);

    answer.Set();
    EXPECT_EQ(Settled(cache, "known").address, Ipv4Address(10, 1, 2, 3));
    EXPECT_EQ(Settled(cache, "unknown").status, DnsStatus::Failed);
    EXPECT_EQ(questions, 2);
}

TEST(DnsCache, ANameWhoseThreadCannotBeMadeStaysUnresolvedUntilAsked) {
    std::atomic<bool> noThreads = true;
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    CDNSCache cache(
        [](std::string_view) { return std::optional(Ipv4Address(10, 1, 2, 3)); },
        [&](std::function<void()> body) {
            if (noThreads) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        });
    EXPECT_EQ(cache.Lookup("host").status, DnsStatus::Pending);
    EXPECT_EQ(cache.Lookup("host").status, DnsStatus::Pending);
    // The sink writes to a local vector, so it is removed before the assertion below can leave the
    // test.
    SetLogSink(nullptr);
    // The second refusal comes within the throttle's period, and is counted into the next line.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("ERROR ")) << lines[0];

    noThreads = false;
    // The failed attempts are not remembered as an answer: this lookup tries to make a thread
    // again.
    EXPECT_EQ(Settled(cache, "host").address, Ipv4Address(10, 1, 2, 3));
}

TEST(DnsCache, TheAnswersOfBlockingResolversAreFailures) {
    for (const char* host : {"127.0.0.1", "1.1.1.1", "255.255.255.255"}) {
        EXPECT_EQ(Settled(GetDNSCache(), host).status, DnsStatus::Failed) << host;
    }
    EXPECT_EQ(Settled(GetDNSCache(), "127.0.0.2").status, DnsStatus::Resolved);
}

}  // namespace
}  // namespace vantrel

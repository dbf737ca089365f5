// Host names as addresses, without ever making the caller wait for the resolver. Answers, failures
// included, are kept for good.
//
// Any thread may call it. Its lock is not held while a name is resolved.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/address.h"
#include "server/net/thread_factory.h"

namespace vantrel {

enum class DnsStatus { Resolved = 0, Pending = 1, Failed = 2 };

struct DnsAnswer {
    DnsStatus status = DnsStatus::Pending;
    Ipv4Address address;
};

class CDNSCache {
public:
    // May block, and may still be running when the cache is gone.
    using Resolver = std::function<std::optional<Ipv4Address>(std::string_view host)>;

    explicit CDNSCache(Resolver resolver, ThreadFactory makeThread = SystemThread);

    // The first question about a name queues it; ask again later.
    DnsAnswer Lookup(std::string_view host);

private:
    struct State;
    static bool StartResolver(const std::shared_ptr<State>& state);
    static void ResolverThread(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

// The one that asks the system's resolver.
CDNSCache& GetDNSCache();

}  // namespace vantrel

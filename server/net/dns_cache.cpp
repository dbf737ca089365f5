#include "server/net/dns_cache.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "platform/socket.h"

namespace vantrel {
namespace {

// What blocking resolvers and hosts files answer for a name that they do not want reached.
constexpr std::array<Ipv4Address, 3> kBlockedAnswers{{{255, 255, 255, 255}, {1, 1, 1, 1}, {127, 0, 0, 1}}};

DnsAnswer Judge(std::optional<Ipv4Address> address) {
    if (!address || std::ranges::find(kBlockedAnswers, *address) != kBlockedAnswers.end()) {
        return {DnsStatus::Failed};
    }
    return {DnsStatus::Resolved, *address};
}

}  // namespace

// The resolver thread runs for as long as names are pending. It shares this record and is never
// joined, because a lookup cannot be interrupted and must not hold up the server's stop.
struct CDNSCache::State {
    Resolver resolver;
    ThreadFactory makeThread;
    LogThrottle refusals;
    std::mutex mutex;
    std::set<std::string> pending;
    std::map<std::string, DnsAnswer, std::less<>> results;
};

CDNSCache::CDNSCache(Resolver resolver, ThreadFactory makeThread) : state_(std::make_shared<State>()) {
    state_->resolver = std::move(resolver);
    state_->makeThread = std::move(makeThread);
}

DnsAnswer CDNSCache::Lookup(std::string_view host) {
    const std::lock_guard lock(state_->mutex);
    if (const auto known = state_->results.find(host); known != state_->results.end()) {
        return known->second;
    }
    if (state_->pending.empty() && !StartResolver(state_)) {
        return {DnsStatus::Pending};
    }
    state_->pending.emplace(host);
    return {DnsStatus::Pending};
}

// Without a thread the name is not queued, so the next lookup tries again.
bool CDNSCache::StartResolver(const std::shared_ptr<State>& state) {
    try {
        state->makeThread([state] { ResolverThread(state); }).detach();
        return true;
    } catch (const std::system_error& error) {
        LogThreadRefused(state->refusals, "The name resolver's", "a name stays unresolved", error);
        return false;
    }
}

void CDNSCache::ResolverThread(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->pending.empty()) {
        const std::string host = *state->pending.begin();
        lock.unlock();
        const DnsAnswer answer = Judge(state->resolver(host));
        lock.lock();
        state->results[host] = answer;
        state->pending.erase(host);
    }
}

CDNSCache& GetDNSCache() {
    static CDNSCache cache(platform::Resolve);
    return cache;
}

}  // namespace vantrel

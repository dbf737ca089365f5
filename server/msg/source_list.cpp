#include "server/msg/source_list.h"

#include <thread>

#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxUrlSize = 54;
constexpr std::uint32_t kRetryPeriodMs = 80'000;
constexpr std::uint32_t kRefreshPeriodMs = 120'000;
constexpr int kTrackerConnectionsPerPass = 15;
constexpr std::chrono::milliseconds kResolverPause{300};

// A download that is faster, or has more peers, looks for no more.
constexpr std::uint32_t kEnoughKiBPerSecond = 135;
constexpr std::size_t kEnoughPeers = 35;
constexpr std::size_t kEnoughPeersForMetafile = 200;

constexpr int kRetries = 3;

void MakeDue(SourceRecord& source) {
    source.lastRequest.reset();
    source.answered = false;
    source.retries = source.kind == SOURCE_MASTER ? 1 : kRetries;
}

bool IsDue(const SourceRecord& source) {
    const std::uint32_t period = source.answered ? kRefreshPeriodMs : kRetryPeriodMs;
    return !source.lastRequest || platform::MillisecondsSince(*source.lastRequest) >= period;
}

std::optional<HostAndPort> HostOfUrl(std::string_view url) {
    if (const std::size_t slashes = url.find("//"); slashes != kNotFound) {
        url.remove_prefix(slashes + 2);
    }
    return ParseHostAndPort(SplitAtFirst(url, '/').before);
}

}  // namespace

void SourceList::AddSource(const InfoHash& hash, SourceKind kind, std::string_view url) {
    url = CutTo(url, kMaxUrlSize);
    const std::lock_guard lock(mutex_);
    for (auto& [serial, source] : sources_) {
        if (source.hash == hash && source.kind == kind && source.url == url) {
            MakeDue(source);
            return;
        }
    }
    sources_[++lastSerial_] = {hash, kind, std::string(url), kind == SOURCE_TRACKER_URL ? kRetries : 1};
}

void SourceList::RemoveTaskSources(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    std::erase_if(sources_, [&](const auto& entry) { return entry.second.hash == hash; });
}

void SourceList::ResetTaskSources(const InfoHash& hash) {
    UpdateEach([&](SourceRecord& source) {
        if (source.hash == hash) {
            MakeDue(source);
        }
    });
}

void SourceList::ResetAllSources() {
    UpdateEach(MakeDue);
}

void SourceList::MarkSourceAnswered(const InfoHash& hash, SourceKind kind) {
    UpdateEach([&](SourceRecord& source) { source.answered |= source.hash == hash && source.kind == kind; });
}

void SourceList::SettleMasterSource(const InfoHash& hash) {
    if (context_.tasks.GetTaskKind(hash) != TASK_KIND_DOWNLOAD) {
        return;
    }
    UpdateEach([&](SourceRecord& source) {
        if (source.hash == hash && source.kind == SOURCE_MASTER) {
            source.retries = 0;
            source.stopped = true;
        }
    });
}

std::optional<std::string> SourceList::GetSourceUrl(const ConnKey& conn) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [serial, source] : sources_) {
        if (source.connection == conn) {
            return source.url;
        }
    }
    return std::nullopt;
}

void SourceList::ServiceSources() {
    Serial last = 0;
    for (int connections = 0; connections < kTrackerConnectionsPerPass;) {
        const auto due = TakeNextDue(last);
        if (!due) {
            break;
        }
        last = due->first;
        connections += Request(last, due->second) ? 1 : 0;
    }
}

std::optional<std::pair<SourceList::Serial, SourceRecord>> SourceList::TakeNextDue(Serial after) {
    const std::lock_guard lock(mutex_);
    for (auto entry = sources_.upper_bound(after); entry != sources_.end();) {
        SourceRecord& source = entry->second;
        if (!IsDue(source)) {
            ++entry;
        } else if (source.answered || source.retries > 0) {
            source.retries -= source.answered ? 0 : 1;
            source.lastRequest = platform::TickCount();
            return *entry;
        } else {
            // The other kinds stay, idle until they are reset.
            entry = source.kind == SOURCE_TRACKER_URL ? sources_.erase(entry) : std::next(entry);
        }
    }
    return std::nullopt;
}

bool SourceList::Request(Serial serial, const SourceRecord& source) {
    const RefPtr<CTask> task = context_.tasks.FindTask(source.hash);
    const bool wanted =
        source.kind == SOURCE_CHANNEL ? context_.HasChannel(source.hash) : task && !task->IsComplete();
    if (!wanted) {
        const std::lock_guard lock(mutex_);
        sources_.erase(serial);
    } else if (source.kind == SOURCE_CHANNEL) {
        LogMessage(LOG_TRACE, "add tarvo track req:%s\n", source.url.c_str());
        AskMaster(serial, source);
    } else if (task->State() != TASK_STATE_RUNNING) {
        // Resuming the task makes the entry due again.
    } else if (!NeedsPeers(*task)) {
        Update(serial, [](SourceRecord& entry) { entry.answered = true; });
    } else if (source.kind == SOURCE_MASTER) {
        AskMaster(serial, source);
    } else if (source.kind == SOURCE_TRACKER_URL) {
        return AskBtTracker(serial, source);
    } else if (const auto address = Ipv4Address::Parse(source.url)) {
        PeerConnector(context_).ConnectTaskPeer(source.hash, {*address, kPeerPort}, {}, 0);
    }
    return false;
}

bool SourceList::NeedsPeers(CTask& task) const {
    const bool fastEnough = context_.hub.IsDownloadLimited()
                                ? task.DownloadPacer().MustWait()
                                : task.Peers().DownloadRate() / 1024 > kEnoughKiBPerSecond;
    const std::size_t enough = task.Kind() == TASK_KIND_DOWNLOAD ? kEnoughPeersForMetafile : kEnoughPeers;
    return !fastEnough && task.Peers().Count() <= enough;
}

void SourceList::AskMaster(Serial serial, const SourceRecord& source) {
    if (!source.stopped) {
        context_.tracker.PostResourceRequest(source.hash, NP2TS_TRACK_REQUEST, source.firstRequest);
        Update(serial, [](SourceRecord& entry) { entry.firstRequest = false; });
    }
}

bool SourceList::AskBtTracker(Serial serial, const SourceRecord& source) {
    const auto server = HostOfUrl(source.url);
    if (!server) {
        return false;
    }
    DnsAnswer answer = dns_.Lookup(server->host);
    if (answer.status == DnsStatus::Pending) {
        std::this_thread::sleep_for(kResolverPause);
        answer = dns_.Lookup(server->host);
    }
    if (answer.status != DnsStatus::Resolved) {
        return false;
    }
    const TransportKind transport = Contains(source.url, "udp:") ? TRANSPORT_UDP : TRANSPORT_TCP;
    const auto conn =
        PeerConnector(context_).ConnectBtTracker(source.hash, {answer.address, server->port}, transport);
    Update(serial, [&](SourceRecord& entry) { entry.connection = conn; });
    return true;
}

void SourceList::Update(Serial serial, const std::function<void(SourceRecord&)>& change) {
    const std::lock_guard lock(mutex_);
    if (const auto found = sources_.find(serial); found != sources_.end()) {
        change(found->second);
    }
}

void SourceList::UpdateEach(const std::function<void(SourceRecord&)>& change) {
    const std::lock_guard lock(mutex_);
    for (auto& [serial, source] : sources_) {
        change(source);
    }
}

}  // namespace vantrel

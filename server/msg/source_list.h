// The sources from which tasks and live channels learn of peers, and the schedule on which they are asked.
//
// Any thread may call it, ServiceSources only one at a time. The lock is never held while another
// module is called: a pass works on a copy of each entry.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "server/msg/peer_connector.h"
#include "server/net/dns_cache.h"

namespace vantrel {

enum SourceKind {
    SOURCE_MASTER = 1,        // the central tracker, for a task
    SOURCE_TRACKER_URL = 2,   // a BitTorrent tracker
    SOURCE_CHANNEL = 3,       // the central tracker, for a live channel
    SOURCE_PEER_ADDRESS = 5,  // a fixed peer, whose dotted address stands in the URL
};

struct SourceRecord {
    InfoHash hash;
    SourceKind kind = SOURCE_MASTER;
    std::string url;
    // The requests that are left while it does not answer.
    int retries = 0;

    // The last one that was opened to a BitTorrent tracker.
    std::optional<ConnKey> connection;
    std::optional<platform::Tick> lastRequest;
    // An entry that was answered, or was not needed, is asked again without end.
    bool answered = false;
    bool stopped = false;
    bool firstRequest = true;
};

class SourceList {
public:
    SourceList(const HubContext& context, CDNSCache& dns) : context_(context), dns_(dns) {}

    // An entry with the same hash, kind and URL is made due again instead.
    void AddSource(const InfoHash& hash, SourceKind kind, std::string_view url);
    void RemoveTaskSources(const InfoHash& hash);
    // These make entries due at the next pass.
    void ResetTaskSources(const InfoHash& hash);
    void ResetAllSources();

    void MarkSourceAnswered(const InfoHash& hash, SourceKind kind);
    // The central tracker is not asked again about a download from a metafile.
    void SettleMasterSource(const InfoHash& hash);
    std::optional<std::string> GetSourceUrl(const ConnKey& conn) const;

    // Asks the entries that are due.
    void ServiceSources();

private:
    // Entries are numbered as they are added.
    using Serial = std::uint64_t;

    std::optional<std::pair<Serial, SourceRecord>> TakeNextDue(Serial after);
    // True when a connection to a BitTorrent tracker was tried.
    bool Request(Serial serial, const SourceRecord& source);
    bool NeedsPeers(CTask& task) const;
    void AskMaster(Serial serial, const SourceRecord& source);
    bool AskBtTracker(Serial serial, const SourceRecord& source);

    void Update(Serial serial, const std::function<void(SourceRecord&)>& change);
    void UpdateEach(const std::function<void(SourceRecord&)>& change);

    const HubContext& context_;
    CDNSCache& dns_;
    mutable std::mutex mutex_;
    std::map<Serial, SourceRecord> sources_;
    Serial lastSerial_ = 0;
};

}  // namespace vantrel

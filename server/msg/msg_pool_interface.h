// The message hub as the rest of the server sees it. The hub runs the threads that carry peer
// traffic, knows which task or live channel each connection serves, looks for peers, and paces and
// counts what is transferred.
//
// Any thread may call it, before Start too, and with locks of its own held: the hub's locks are never
// held while it calls another module. The exceptions are CountDownloaded and CountUploaded, which
// take the speed counter's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/info_hash.h"
#include "server/msg/hub_links.h"
#include "server/msg/wire_message.h"

namespace vantrel {

// What may be on its way to one connection, read or waiting to go out, before it is served no more.
inline constexpr std::int64_t kMaxBacklog = 4 << 20;

class CMsgPoolInterface {
public:
    virtual ~CMsgPoolInterface() = default;

    // To be filled in before Start.
    virtual HubLinks& Links() = 0;
    // Also start and stop the disk IO manager.
    virtual void Start() = 0;
    virtual void Stop() = 0;

    // Tasks and channels. These act on connections, sources and the tracker; the state of the task
    // itself is the caller's to change.
    virtual void PauseTask(const InfoHash& hash) = 0;
    virtual void ResumeTask(const InfoHash& hash) = 0;
    virtual void CloseTask(const InfoHash& hash) = 0;
    virtual void PauseAllTasks() = 0;
    virtual void ResumeAllTasks() = 0;
    virtual void AnnounceTask(const InfoHash& hash) = 0;
    virtual void WithdrawTask(const InfoHash& hash) = 0;

    // Where peers are looked for. Adding a source that is known makes it due again.
    virtual void AddMasterSource(const InfoHash& hash) = 0;
    virtual void AddChannelSource(const InfoHash& channel) = 0;
    virtual void AddTrackerUrl(const InfoHash& hash, std::string_view url) = 0;
    virtual void AddPeerAddressSource(const InfoHash& hash, std::string_view dottedAddress) = 0;
    virtual std::optional<std::string> GetSourceUrl(const ConnKey& conn) = 0;

    // False when the connection is mapped already.
    virtual bool AddConnection(const ConnKey& conn, const InfoHash& hash) = 0;
    virtual void RemoveConnection(const ConnKey& conn) = 0;
    virtual std::optional<InfoHash> GetConnectionHash(const ConnKey& conn) = 0;
    bool HasConnection(const ConnKey& conn) { return GetConnectionHash(conn).has_value(); }
    // Closes the connection and unmaps it; either may have happened before. No notice follows.
    virtual void CloseConnection(const ConnKey& conn) = 0;

    // One whole message, in the framing of its connection.
    virtual bool SendToPeer(const ConnKey& conn, ByteSpan message) = 0;
    // So much is being read for the connection, or waits to go out, that it is to be served no more.
    virtual bool IsBacklogged(const ConnKey& conn) = 0;
    // How many more bytes may be read for the connection before it holds more than its address may.
    virtual std::int64_t SendRoom(const ConnKey& conn) = 0;
    // Past the budget that all connections share, the connection's address holds so much beyond its
    // allowance that its connections are not taking what they are sent.
    virtual bool IsAddressFarPastAllowance(const ConnKey& conn) = 0;
    // What waits to be sent to the connection: bytes its socket has not taken, or a reliable-UDP
    // stream's unacknowledged ones.
    virtual std::size_t UnsentBytes(const ConnKey& conn) = 0;

    // While a limit applies, requests go through the two queues. The bytes are copied. A queued
    // upload that cannot be served in time is refused in the way of its wire.
    virtual bool HasUploadLimit(const InfoHash& hash) = 0;
    virtual bool HasDownloadLimit(const InfoHash& hash) = 0;
    virtual void PushUpload(const InfoHash& hash, const DataPoolRecord& request) = 0;
    // False when too many are waiting already.
    virtual bool PushDownload(const InfoHash& hash, const DataPoolRecord& request) = 0;
    // Makes the network-data thread look at the queues and at the agent's notices.
    virtual void WakeNetworkData() = 0;

    // Add a transfer to the hub's counters and record its speed sample. The caller adds the bytes to
    // its task or channel; the sample's expiry takes them off there too.
    virtual void CountDownloaded(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) = 0;
    virtual void CountUploaded(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) = 0;

    // Bytes a second over the last ten seconds, and bytes since the start.
    virtual std::uint32_t GetDownloadSpeed() const = 0;
    virtual std::uint32_t GetUploadSpeed() const = 0;
    virtual std::uint64_t GetTotalDownloaded() const = 0;
    virtual std::uint64_t GetTotalUploaded() const = 0;

    // The global limits in KB/s, 0 for none. They follow the setting dnLimit within two seconds.
    virtual std::uint32_t GetDownloadLimit() const = 0;
    virtual std::uint32_t GetUploadLimit() const = 0;
    bool IsDownloadLimited() const { return GetDownloadLimit() != 0; }
    bool IsUploadLimited() const { return GetUploadLimit() != 0; }
    // What one turn under the limit is taken to carry, until the next transfer is counted.
    virtual void SetDownloadBlockSize(std::uint32_t bytes) = 0;
    virtual void SetUploadBlockSize(std::uint32_t bytes) = 0;
};

CMsgPoolInterface& GetMsgPool();

}  // namespace vantrel

// The live channels by their hash. A channel comes with its first player and outlives its last.
//
// Any thread may call it. Opening and deleting take turns under one lock, which is held while the hub
// and the task test are called and is taken before a channel's. Lookups do not wait for it.
#pragma once

#include <functional>
#include <mutex>

#include "server/media/live_channel.h"
#include "server/msg/msg_pool_interface.h"
#include "server/util/ref_map.h"

namespace vantrel {

class CChannelMgr {
public:
    // As many as there can be players, so that there is always one to make room.
    static constexpr std::size_t kMaxChannels = 63;

    using TaskTest = std::function<bool(const InfoHash&)>;

    CChannelMgr(CMsgPoolInterface& hub, TaskTest isTask) : hub_(hub), isTask_(std::move(isTask)) {}

    // Adds the player to the channel. A new channel asks the tracker for peers, and ends others where
    // the setting PeerType or the limit says so. Null for the hash of a task.
    RefPtr<CChannel> OpenChannel(const InfoHash& hash, PlayerKey player);
    // Removes the player; with a channel's last player all channels end.
    bool CloseChannel(const InfoHash& hash, PlayerKey player);
    void DeleteAllChannels();

    RefPtr<CChannel> FindChannel(const InfoHash& hash) const { return channels_.Find(hash); }
    std::size_t GetChannelCount() const { return channels_.Count(); }
    bool IsAnyWindowFilling() const;

    void ExpireRequests();
    // Registers every channel with the tracker again.
    void ReannounceChannels();
    // Sends each window that has changed to its channel's peers.
    void AnnounceBitmaps();

private:
    // The callers of these hold the lock.
    bool MakeRoom();
    void DeleteAll();
    void Delete(const CChannel& channel);

    CMsgPoolInterface& hub_;
    const TaskTest isTask_;
    std::mutex mutex_;
    RefMap<InfoHash, CChannel> channels_;
};

CChannelMgr& GetChannelMgr();

}  // namespace vantrel

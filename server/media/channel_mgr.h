// Keeps the live channels, and decides which of them gives way to a new one.
//
// Any thread may call it. Opening and deleting take turns under one lock, which is held while the hub
// and the task test are called and is taken before a channel's. Lookups do not wait for it.
#pragma once

#include <functional>
#include <mutex>

#include "server/media/channel_mgr_interface.h"
#include "server/msg/msg_pool_interface.h"
#include "server/util/ref_map.h"

namespace vantrel {

class CChannelMgr final : public CChannelMgrInterface {
public:
    // As many as there can be players, so that there is always one to make room.
    static constexpr std::size_t kMaxChannels = 63;

    using TaskTest = std::function<bool(const InfoHash&)>;

    CChannelMgr(CMsgPoolInterface& hub, TaskTest isTask) : hub_(hub), isTask_(std::move(isTask)) {}

    RefPtr<CChannel> OpenChannel(const InfoHash& hash, PlayerKey player) override;
    bool CloseChannel(const InfoHash& hash, PlayerKey player) override;
    void DeleteAllChannels() override;

    RefPtr<CChannel> FindChannel(const InfoHash& hash) const override { return channels_.Find(hash); }
    std::size_t GetChannelCount() const override { return channels_.Count(); }
    bool IsAnyWindowFilling() const override;

    void ExpireRequests() override;
    void ReannounceChannels() override;
    void AnnounceBitmaps() override;

private:
    void AnnounceBitmapToPeers(const CChannel& channel);

    // The callers of these hold the lock.
    bool MakeRoom();
    void DeleteAll();
    void Delete(CChannel& channel);

    CMsgPoolInterface& hub_;
    const TaskTest isTask_;
    std::mutex mutex_;
    RefMap<InfoHash, CChannel> channels_;
};

}  // namespace vantrel

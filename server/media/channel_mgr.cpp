#include "server/media/channel_mgr.h"

#include <algorithm>

#include "server/media/tarvo_frames.h"
#include "server/task/task_mgr.h"
#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {

RefPtr<CChannel> CChannelMgr::OpenChannel(const InfoHash& hash, PlayerKey player) {
    const std::lock_guard lock(mutex_);
    if (isTask_(hash)) {
        return nullptr;
    }
    RefPtr<CChannel> channel = FindChannel(hash);
    if (!channel) {
        if (!MakeRoom()) {
            return nullptr;
        }
        channel = MakeRef<CChannel>(hash);
        channels_.Insert(hash, channel);
        LogMessage(LOG_INFO, "0000000000Create New Channel! Hash = %s\n", HashToHex(hash).c_str());
        hub_.AddChannelSource(hash);
    }
    channel->AddPlayer(player);
    return channel;
}

bool CChannelMgr::CloseChannel(const InfoHash& hash, PlayerKey player) {
    const std::lock_guard lock(mutex_);
    const RefPtr<CChannel> channel = FindChannel(hash);
    if (!channel) {
        return false;
    }
    channel->RemovePlayer(player);
    if (!channel->HasPlayers()) {
        DeleteAll();
    }
    LogMessage(LOG_INFO, "44444444Close Channel! Hash = %s\n", HashToHex(hash).c_str());
    return true;
}

void CChannelMgr::DeleteAllChannels() {
    const std::lock_guard lock(mutex_);
    DeleteAll();
}

bool CChannelMgr::IsAnyWindowFilling() const {
    return std::ranges::any_of(channels_.Snapshot(),
                               [](const auto& channel) { return channel->IsWindowFilling(); });
}

void CChannelMgr::ExpireRequests() {
    for (const auto& channel : channels_.Snapshot()) {
        channel->ExpireRequests();
    }
}

void CChannelMgr::ReannounceChannels() {
    const std::lock_guard lock(mutex_);
    for (const auto& channel : channels_.Snapshot()) {
        hub_.AnnounceTask(channel->Hash());
    }
}

void CChannelMgr::AnnounceBitmaps() {
    for (const auto& channel : channels_.Snapshot()) {
        if (channel->TakeDueAnnouncement()) {
            AnnounceBitmapToPeers(*channel);
        }
    }
}

void CChannelMgr::AnnounceBitmapToPeers(const CChannel& channel) {
    const Bytes frame = MakeBlockMap(channel.Announce());
    for (const ConnKey& conn : channel.Peers(LivePeerState::Handshaken)) {
        hub_.SendToPeer(conn, frame);
    }
}

bool CChannelMgr::MakeRoom() {
    if (Settings().PeerType == kPeerTypeViewer && GetChannelCount() > 0) {
        DeleteAll();
    }
    if (GetChannelCount() < kMaxChannels) {
        return true;
    }
    for (const auto& channel : channels_.Snapshot()) {
        if (!channel->HasPlayers()) {
            Delete(*channel);
            return true;
        }
    }
    return false;
}

void CChannelMgr::DeleteAll() {
    for (const auto& channel : channels_.Snapshot()) {
        Delete(*channel);
    }
    LogMessage(LOG_INFO, "Delete All Channel!\n");
}

void CChannelMgr::Delete(CChannel& channel) {
    channels_.Take(channel.Hash());
    // A task may have been added under this hash since, and must keep its peers and its registration.
    if (!isTask_(channel.Hash())) {
        hub_.CloseTask(channel.Hash());
    }
    for (const ConnKey& conn : channel.DisconnectAll()) {
        hub_.CloseConnection(conn);
    }
}

CChannelMgrInterface& GetChannelMgr() {
    static CChannelMgr manager(GetMsgPool(), [](const InfoHash& hash) { return GetTaskMgr().HasTask(hash); });
    return manager;
}

}  // namespace vantrel

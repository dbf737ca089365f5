#include "server/msg/tracker_handlers.h"

#include "common/built_in.h"
#include "platform/host.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kAnnounceAgainStatus = 2;
// With fewer peers than this, a task leaves its download to its web source.
constexpr std::size_t kPeersWorthRunning = 8;

bool HasUsableLocalAddress(const ts2np::ListedPeer& peer) {
    const Ipv4Address local = peer.addresses.local.address;
    return peer.tryLocalAddress && local != peer.addresses.outside.address && !local.IsAny() &&
           local != Ipv4Address(255, 255, 255, 255);
}

// The second attempt at a peer needs another id, or it would be taken for a duplicate of the first.
PeerAddressPair MarkedAsSecond(PeerAddressPair addresses) {
    addresses.local.address =
        Ipv4Address(std::uint32_t{'x'} << 24 | (addresses.local.address.Value() & 0xFFFFFF));
    return addresses;
}

}  // namespace

void CTrackHandle::DispatchTrackerMessage(ByteSpan datagram) {
    const auto message = ParseTrackerMsg(datagram);
    if (!message) {
        return;
    }
    switch (std::to_integer<std::uint8_t>(datagram[kTrackerTypeOffset])) {
        case TS2NP_LOGIN_ACK:
            return OnTrackerLoginAck();
        case TS2NP_ANNOUNCE_ACK:
            return OnTrackerAnnounceAck(std::get<ts2np::ResourceAck>(*message));
        case TS2NP_WITHDRAW_ACK:
            return OnTrackerWithdrawAck(std::get<ts2np::ResourceAck>(*message));
        case TS2NP_PEER_LIST:
            return OnTrackerPeerList(std::get<ts2np::PeerList>(*message));
        case TS2NP_TASK_LIMITS:
            return OnTrackerTaskLimits(std::get<ts2np::TaskLimits>(*message));
        case TS2NP_ERROR:
            return OnTrackerError(std::get<ts2np::Error>(*message));
        case TS2NP_CONNECT_PEER:
            return OnTrackerConnectRequest(std::get<ts2np::ConnectPeer>(*message));
        case TS2NP_RELOGIN_ACK:
            return OnTrackerReloginAck();
        default:
            return;
    }
}

void CTrackHandle::OnTrackerLoginAck() {
    GetCacheLibrary().Start(context_.tracker.GetClientId(), {State().localAddress, kPeerPort});
}

void CTrackHandle::OnTrackerReloginAck() {
    // It may be the first acknowledgement of the run.
    OnTrackerLoginAck();
    sources_.ResetAllSources();
    context_.tasks.AnnounceServableTasks();
    if (context_.links.channels != nullptr) {
        context_.links.channels->ReannounceChannels();
    }
}

void CTrackHandle::OnTrackerAnnounceAck(const ts2np::ResourceAck& ack) {
    const auto resource = context_.tracker.FindResource(ack.id);
    if (!resource) {
        return;
    }
    if (ack.status < kAnnounceAgainStatus) {
        context_.PostAnnounceList(resource->hash);
    } else if (ack.status == kAnnounceAgainStatus) {
        context_.hub.AnnounceTask(resource->hash);
    }
    context_.tasks.SetTaskRegistered(resource->hash, true);
}

void CTrackHandle::OnTrackerWithdrawAck(const ts2np::ResourceAck& ack) {
    if (const auto resource = context_.tracker.FindResource(ack.id)) {
        context_.tasks.SetTaskRegistered(resource->hash, false);
    }
}

void CTrackHandle::OnTrackerPeerList(const ts2np::PeerList& list) {
    if (list.settled) {
        sources_.SettleMasterSource(list.hash);
    }
    if (list.peers.empty()) {
        return;
    }
    if (context_.tasks.HasTask(list.hash)) {
        ConnectTaskPeers(list);
        sources_.MarkSourceAnswered(list.hash, SOURCE_MASTER);
        return;
    }
    for (const ts2np::ListedPeer& peer : list.peers) {
        if (!context_.HasChannel(list.hash)) {
            return;
        }
        ConnectChannelPeer(list.hash, peer);
    }
    sources_.MarkSourceAnswered(list.hash, SOURCE_CHANNEL);
}

void CTrackHandle::ConnectTaskPeers(const ts2np::PeerList& list) {
    CTaskMgr& tasks = context_.tasks;
    if (tasks.HasHttpSource(list.hash) && !tasks.EnsureMetainfo(list.hash)) {
        const bool few = tasks.GetPeerCount(list.hash) + list.peers.size() < kPeersWorthRunning;
        tasks.SetTaskState(list.hash, few ? TaskStateOp::Pause : TaskStateOp::Start);
        if (!few) {
            // What it queued before a pause may go now.
            context_.hub.WakeNetworkData();
        }
    }
    for (const ts2np::ListedPeer& peer : list.peers) {
        if (tasks.HasTask(list.hash)) {
            connector_.ConnectTaskPeer(list.hash, peer.addresses.outside, peer.addresses, peer.natType);
        }
    }
}

void CTrackHandle::ConnectChannelPeer(const InfoHash& channel, const ts2np::ListedPeer& peer) {
    const PeerAddressPair& addresses = peer.addresses;
    if (!HasUsableLocalAddress(peer)) {
        connector_.ConnectChannelPeer(channel, addresses.outside, addresses, peer.natType);
        return;
    }
    localAddressFirst_ = !localAddressFirst_;
    const Endpoint first = localAddressFirst_ ? addresses.local : addresses.outside;
    const Endpoint second = localAddressFirst_ ? addresses.outside : addresses.local;
    connector_.ConnectChannelPeer(channel, first, addresses, peer.natType);
    connector_.ConnectChannelPeer(channel, second, MarkedAsSecond(addresses), peer.natType);
}

void CTrackHandle::OnTrackerTaskLimits(const ts2np::TaskLimits& limits) {
    for (const auto& [hash, allowance] : limits.entries) {
        if (const RefPtr<CTask> task = context_.tasks.FindTask(hash)) {
            task->peerAllowance = allowance;
        }
    }
}

void CTrackHandle::OnTrackerError(const ts2np::Error& error) {
    const std::string line =
        DescribeTrackerError(error.code).value_or(Format("TS2NP Error Code:%d , UNKNOW! \n", error.code));
    LogMessage(error.code == ERR_LOW_VERSION ? LOG_ERROR : LOG_TRACE, "%s", line.c_str());
    if (error.code == ERR_LOW_VERSION &&
        !platform::ShowNotice("Vantrel Vantrel", Gbk("版本太低,不能正常运行, 请升级软件到最新版本. 官网:") +
                                                     std::string(built_in::kMakerAddress))) {
        if (const std::optional<std::uint64_t> heldBack = noticeRefusals_.Pass()) {
            const std::string since = *heldBack > 0 ? " " + std::to_string(*heldBack) +
                                                          " more were refused since the last such line."
                                                    : "";
            LogMessage(LOG_ERROR,
                       "The version notice's thread could not be made; the notice is not shown.%s\n",
                       since.c_str());
        }
    }
}

void CTrackHandle::OnTrackerConnectRequest(const ts2np::ConnectPeer& request) {
    const auto state = context_.tasks.GetTaskState(request.hash);
    if (context_.links.Allows(request.address.address) && state && state != TASK_STATE_STOPPED &&
        !context_.tasks.FindPeerIf(request.hash, AddressPartOf(request.id))) {
        connector_.ConnectBack(request);
    }
}

}  // namespace vantrel

// Turns the central tracker's messages into actions on tasks, live channels, sources and connections.
// The tracker client has already applied what they mean for the session.
//
// Only the hub's tracker pump calls it, and it takes no lock.
#pragma once

#include "server/msg/peer_connector.h"
#include "server/msg/source_list.h"
#include "server/util/log_throttle.h"

namespace vantrel {

class CTrackHandle {
public:
    CTrackHandle(const HubContext& context, SourceList& sources)
        : context_(context), sources_(sources), connector_(context) {}

    void DispatchTrackerMessage(ByteSpan datagram);

private:
    void OnTrackerLoginAck();
    void OnTrackerReloginAck();
    void OnTrackerAnnounceAck(const ts2np::ResourceAck& ack);
    void OnTrackerWithdrawAck(const ts2np::ResourceAck& ack);
    void OnTrackerPeerList(const ts2np::PeerList& list);
    void OnTrackerTaskLimits(const ts2np::TaskLimits& limits);
    void OnTrackerError(const ts2np::Error& error);
    void OnTrackerConnectRequest(const ts2np::ConnectPeer& request);

    void ConnectTaskPeers(const ts2np::PeerList& list);
    void ConnectChannelPeer(const InfoHash& channel, const ts2np::ListedPeer& peer);

    const HubContext& context_;
    SourceList& sources_;
    PeerConnector connector_;
    // Alternates, so that neither of a live peer's two addresses is always the second choice.
    bool localAddressFirst_ = true;
    // For the lines of notices that got no thread, since every message of the tracker may ask again.
    LogThrottle noticeRefusals_;
};

}  // namespace vantrel

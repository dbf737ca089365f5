// Opens connections to the peers of tasks and of live channels, and to BitTorrent trackers. Each is
// mapped, and its peer added, before its first event can arrive; a failure undoes both.
//
// The tracker pump and the global-work thread call it. It has no state.
#pragma once

#include "server/msg/hub_context.h"
#include "server/msg/tracker_msg.h"

namespace vantrel {

class PeerConnector {
public:
    explicit PeerConnector(const HubContext& context) : context_(context) {}

    // Until the peer answers, it goes by an id made of `addresses`. Nothing happens when it is this
    // server itself or is connected already.
    void ConnectTaskPeer(const InfoHash& hash, Endpoint remote, const PeerAddressPair& addresses,
                         std::uint8_t natType) const;
    void ConnectChannelPeer(const InfoHash& channel, Endpoint remote, const PeerAddressPair& addresses,
                            std::uint8_t natType) const;
    // To a peer that cannot reach this server and has asked through the tracker.
    void ConnectBack(const ts2np::ConnectPeer& request) const;

    std::optional<ConnKey> ConnectBtTracker(const InfoHash& hash, Endpoint remote,
                                            TransportKind transport) const;

private:
    struct Attempt {
        InfoHash hash;
        Endpoint remote;
        PeerId id;
        std::uint8_t natType;
        TransportKind transport;
        DispatcherKind dispatcher;
    };

    bool IsThisServer(Endpoint remote) const;
    bool IsAtHalfOpenLimit(const Attempt& attempt) const;
    std::optional<ConnKey> OpenAndMap(const InfoHash& hash, Endpoint remote, TransportKind transport) const;
    void OpenForTask(const Attempt& attempt) const;
    bool Start(const Attempt& attempt, const ConnKey& conn) const;

    const HubContext& context_;
};

}  // namespace vantrel

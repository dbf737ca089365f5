// How a connection of the peer wire begins: the handshake, and who is let in.

#include <map>

#include "server/msg/peer_wire.h"
#include "server/task/cache_files.h"
#include "server/util/cache_library.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

// Two families of BitTorrent clients expect these after the handshake.
bool WantsExtensionFrames(const PeerId& id) {
    return AsText(id.bytes).starts_with("exbc") || AsText(id.bytes).starts_with("-BC");
}

Bytes MakeExtension160() {
    return MakeFrame(PEER_EXT_160, AsBytes("\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA9\xAA\xAC\xAD\xC0"));
}

Bytes MakeExtension161() {
    return MakeFrame(PEER_EXT_161, ByteBuffer().AppendU32(0).AppendU32(28).AppendU32(0).View());
}

}  // namespace

void CMsgHandle::SendPeerHandshake(const ConnKey& conn) {
    if (const auto session = FindSession(conn)) {
        const bool own = session->peer->Kind() == PEER_KIND_OWN;
        Send(*session, MakeHandshake({own, session->Hash(), context_.tracker.GetClientId()}));
        session->peer->SetState(PEER_STATE_HANDSHAKE_SENT);
    }
}

void CMsgHandle::OnPeerHandshake(const DataPoolRecord& record, const Handshake& handshake) {
    if (!context_.hub.HasConnection(record.key)) {
        if (Admit(record, handshake) == Admission::Refused) {
            DropPeer(record.key);
        }
        return;
    }
    // This side opened the connection, so the only handshake in order is the answer to its own.
    const auto session = FindSession(record.key);
    if (!session || session->Hash() != handshake.hash ||
        session->peer->State() != PEER_STATE_HANDSHAKE_SENT) {
        DropPeer(record.key);
        return;
    }
    session->peer->SetPeerId(handshake.id);
    AfterHandshake(*session);
}

CMsgHandle::Admission CMsgHandle::Admit(const DataPoolRecord& record, const Handshake& handshake) {
    if (State().serviceSuspended || !context_.links.Allows(record.key.remote.address) ||
        refusedHashes_.contains(handshake.hash)) {
        return Admission::Refused;
    }
    if (const RefPtr<CTask> task = context_.tasks.FindTask(handshake.hash)) {
        if (!HasRoomForPeer(*task, record.key.remote.address)) {
            return Admission::Refused;
        }
    } else if (const Admission created = CreateCacheTask(handshake); created != Admission::Granted) {
        return created;
    }
    GetCacheLibrary().RecordHit(handshake.hash);
    return Join(record, handshake);
}

bool CMsgHandle::HasRoomForPeer(CTask& task, Ipv4Address newcomer) {
    const bool cacheNode = GetCacheLibrary().IsLoaded();
    const TaskDbRecord own = task.Record();
    const std::uint32_t peerLimit = cacheNode ? Settings().npLimit.load() : own.nplimit;
    const std::uint32_t sourceLimit = cacheNode ? Settings().srcLimit.load() : own.srclimit;
    const bool isSource = task.Kind() == TASK_KIND_UPLOAD || (cacheNode && task.IsComplete());
    if (sourceLimit != 0 && isSource && !TakeAllowance(task, sourceLimit)) {
        return false;
    }
    return peerLimit == 0 || task.Peers().Count() <= peerLimit || MakeRoomAmongPeers(task, newcomer);
}

// Only the P2P thread admits peers, so the count cannot grow between the choice and the drop. The
// address that holds the most gives up its longest-silent peer, and only to a newcomer whose address
// would then still hold no more than it: so the largest holder never pushes out a smaller one, and two
// addresses that hold nearly as many do not take the place from each other in turn.
bool CMsgHandle::MakeRoomAmongPeers(CTask& task, Ipv4Address newcomer) {
    std::map<Ipv4Address, std::vector<ConnKey>> byAddress;
    for (const RefPtr<CPeer>& peer : task.Peers().Snapshot()) {
        byAddress[peer->Key().remote.address].push_back(peer->Key());
    }
    const std::vector<ConnKey>* largest = nullptr;
    for (const auto& [address, keys] : byAddress) {
        if (!largest || keys.size() > largest->size()) {
            largest = &keys;
        }
    }
    const auto own = byAddress.find(newcomer);
    const std::size_t newcomerHolds = own == byAddress.end() ? 0 : own->second.size();
    if (largest == nullptr || newcomerHolds + 2 > largest->size()) {
        return false;
    }
    const auto silence = [this](const ConnKey& key) { return context_.dispatch.SilentFor(key); };
    DropPeer(*std::ranges::max_element(*largest, std::less{}, silence));
    return true;
}

// The tracker steers admission by setting the allowance. Each handshake moves it one step towards the
// limit and is let in only from below; at the limit the tracker is asked again.
bool CMsgHandle::TakeAllowance(CTask& task, std::uint32_t sourceLimit) {
    std::uint32_t before = task.peerAllowance;
    std::uint32_t after = 0;
    do {
        if (before == 0) {
            return false;
        }
        after = before < sourceLimit ? before + 1 : std::max(before - 1, sourceLimit);
    } while (!task.peerAllowance.compare_exchange_weak(before, after));

    if (after == sourceLimit) {
        context_.PostAnnounceList(task.Hash());
    }
    return before < sourceLimit;
}

// A cache node fetches what its clients ask for.
CMsgHandle::Admission CMsgHandle::CreateCacheTask(const Handshake& handshake) {
    const HubLinks& links = context_.links;
    if (!GetCacheLibrary().IsLoaded() || !handshake.ownProtocol || State().cacheTaskCount >= 1 ||
        !links.addTaskByHash) {
        return Admission::Refused;
    }
    const CacheRoom room = MakeRoomInCache(context_.tasks);
    if (room.status != CacheRoom::Status::Ready) {
        const bool noDrive = room.status == CacheRoom::Status::NoDrive ||
                             room.status == CacheRoom::Status::NoDriveAfterEviction;
        return noDrive ? Admission::LeftUnanswered : Admission::Refused;
    }
    const std::string path = CacheFilePath(room.drive, handshake.hash);
    if (const auto existing = FindPathOnFixedDrives(path)) {
        if (links.addSharePath) {
            links.addSharePath(*existing);
        }
        return Admission::LeftUnanswered;
    }
    if (!links.addTaskByHash(handshake.hash, path) || !context_.tasks.HasTask(handshake.hash)) {
        return Admission::Refused;
    }
    ++State().cacheTaskCount;
    return Admission::Granted;
}

CMsgHandle::Admission CMsgHandle::Join(const DataPoolRecord& record, const Handshake& handshake) {
    // The connection is mapped before the task is looked at, so that a task which is being closed
    // either is found gone here or finds the connection there.
    CTaskMgr& tasks = context_.tasks;
    if (!context_.hub.AddConnection(record.key, handshake.hash) ||
        tasks.GetTaskState(handshake.hash) == TASK_STATE_STOPPED ||
        tasks.FindPeerIf(handshake.hash, AddressPartOf(handshake.id))) {
        return Admission::Refused;
    }
    tasks.AddPeer(handshake.hash, record.key, {.transport = record.transport}, handshake.id);
    const auto session = FindSession(record.key);
    if (!session) {
        return Admission::Refused;
    }
    if (handshake.ownProtocol) {
        session->peer->SetKind(PEER_KIND_OWN);
    }

    Handshake reply{session->peer->Kind() == PEER_KIND_OWN, handshake.hash, context_.tracker.GetClientId()};
    if (!reply.ownProtocol) {
        reply.id = handshake.id;
        reply.id.bytes.back() = std::byte{'Q'};
    }
    if (!Send(*session, MakeHandshake(reply))) {
        return Admission::Refused;
    }
    AfterHandshake(*session);
    return Admission::Granted;
}

void CMsgHandle::AfterHandshake(const Session& session) {
    const PeerIdentity peer = session.peer->Identity();
    if (peer.kind == PEER_KIND_OWN && !session.task->EnsureMetainfo()) {
        Send(session, MakeFrame(PEER_METAINFO_REQUEST, session.Hash().bytes));
        session.peer->SetState(PEER_STATE_BUSY);
        return;
    }
    SendBitfield(session);
    if (peer.kind == PEER_KIND_OTHER && WantsExtensionFrames(peer.id)) {
        Send(session, MakeExtension160());
        Send(session, MakeExtension161());
    }
    session.peer->SetState(PEER_STATE_READY);
}

// Once to each peer; a task without its metainfo has none yet, and the peer is sent it when the task has it.
void CMsgHandle::SendBitfield(const Session& session) {
    const Bytes bitfield = context_.tasks.GetTaskBitfield(session.Hash());
    if (!bitfield.empty() && session.peer->TakeBitfieldToSend()) {
        Send(session, MakeFrame(PEER_BITFIELD, bitfield));
    }
}

}  // namespace vantrel

// The handlers of the peer wire: they admit peers, answer their requests from disk, and ask them for
// the blocks of incomplete tasks. The handshake is in peer_handshake.cpp.
//
// DispatchPeerWire belongs to the P2P thread, and so do the gathered requests and the refused hashes. Any
// thread may call the rest. All other state lies in the tasks and the connection map, and no lock is held
// across a call.
#pragma once

#include <set>

#include "server/msg/hub_context.h"
#include "server/msg/peer_frames.h"

namespace vantrel {

class CMsgHandle {
public:
    explicit CMsgHandle(const HubContext& context) : context_(context) {}

    void DispatchPeerWire(const DataPoolRecord& record);
    // A request that has waited its turn in the upload queue.
    void ServeQueuedRequest(const DataPoolRecord& request);
    // The blocks that were read for one connection leave together.
    void OnIoCompleted(std::vector<CompletedIo> batch);
    void RequestMoreBlocks(const ConnKey& conn);

private:
    // The two ends of a mapped connection, looked up once for each message.
    struct Session {
        ConnKey conn;
        RefPtr<CTask> task;
        RefPtr<CPeer> peer;

        const InfoHash& Hash() const { return task->Hash(); }
    };
    struct Handler;
    // Requests that came with one read, and will be answered from one read of the disk.
    struct Gathered {
        ConnKey conn;
        BlockRun requests;
    };

    void HandleMessage(const DataPoolRecord& record);
    static const Handler* FindHandler(const DataPoolRecord& record);
    std::optional<Session> FindSession(const ConnKey& conn) const;
    // Also for a connection that is not mapped, which is only closed.
    void DropPeer(const ConnKey& conn);
    bool Send(const Session& session, ByteSpan message);

    void SendPeerHandshake(const ConnKey& conn);
    void OnPeerHandshake(const DataPoolRecord& record, const Handshake& handshake);
    enum class Admission { Granted, Refused, LeftUnanswered };
    Admission Admit(const DataPoolRecord& record, const Handshake& handshake);
    bool HasRoomForPeer(CTask& task, Ipv4Address newcomer);
    // Drops the longest-silent peer of the address that holds the most of the task's peers, when that
    // is another address than the newcomer's and holds more than one. False when there is none.
    bool MakeRoomAmongPeers(CTask& task, Ipv4Address newcomer);
    bool TakeAllowance(CTask& task, std::uint32_t sourceLimit);
    Admission CreateCacheTask(const Handshake& handshake);
    Admission Join(const DataPoolRecord& record, const Handshake& handshake);
    void AfterHandshake(const Session& session);
    void SendBitfield(const Session& session);

    void OnChoke(const Session& session, const DataPoolRecord& record);
    void OnUnchoke(const Session& session, const DataPoolRecord& record);
    void OnInterested(const Session& session, const DataPoolRecord& record);
    void OnHave(const Session& session, const DataPoolRecord& record);
    void OnBitfield(const Session& session, const DataPoolRecord& record);
    enum class RequestFate { Served, Rejected, Ignored };
    static RequestFate FateOf(const CTask& task, const BlockRange& request);
    void OnRequest(const Session& session, const DataPoolRecord& record);
    void OnPiece(const Session& session, const DataPoolRecord& record);
    // What a message may draw each time it comes: nothing, a few small frames, blocks or the metainfo.
    enum class Ask { Nothing, Frames, Blocks, Metainfo };
    bool HasStoppedReading(const ConnKey& conn, Ask ask);
    void OnMetainfoRequest(const Session& session, const DataPoolRecord& record);
    void OnMetainfo(const Session& session, const DataPoolRecord& record);
    void OnRequestRejected(const Session& session, const DataPoolRecord& record);

    bool AdoptMetainfo(const Session& session, ByteSpan raw);
    void CountDownloaded(const Session& session, const DataPoolRecord& record);
    void Gather(const Session& session, const BlockRange& request);
    void ServeGathered();
    void Serve(const Session& session, const BlockRun& requests);
    void SendPieces(std::span<const CompletedIo> reads);
    void CountUploaded(const CompletedIo& read);
    void RejectRequests(const ConnKey& conn, const BlockRun& requests);
    void RequestMoreBlocks(const Session& session);
    void BroadcastHave(const InfoHash& hash, std::uint32_t index);

    const HubContext& context_;
    std::optional<Gathered> gathered_;
    // What a cache node has found to be another network's.
    std::set<InfoHash> refusedHashes_;
};

}  // namespace vantrel

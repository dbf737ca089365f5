// Turns the socket events of one connection into whole messages, and keeps the bytes in between.
//
// Only the P2P thread feeds an entry, so its buffer needs no lock. Any thread may ask for the entry's
// kind, close it, and use the table; the table's lock is held for a lookup and no longer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "server/msg/dispatch.h"
#include "server/net/fragment_pool.h"

namespace vantrel {

using MessageHandler = std::function<void(const DataPoolRecord&)>;

class ReassemblyEntry {
public:
    // One thread handles the messages of all peers in the order of their arrival, and five bytes can cost
    // it a call to the system. Without this bound, one sender could keep all others waiting for a minute.
    static constexpr std::size_t kMaxMessagesPerBatch = 4096;

    // What a connection may hold back until its handshake has been taken: the longest opening and one
    // handshake in an envelope.
    static constexpr std::size_t kMaxUnadmittedSize =
        kMaxOpeningSize + kEnvelopeOverhead + kMaxPadSize + kTarvoHandshakeSize;

    // An incoming connection starts as DISPATCH_NONE and is classified by what it sends; it is admitted
    // when its handshake has been taken. One of our own is admitted from the start.
    ReassemblyEntry(const ConnKey& key, TransportKind transport, DispatcherKind kind)
        : stream_{.key = key, .transport = transport}, kind_(kind), admitted_(kind != DISPATCH_NONE) {}

    // Calls `handle` with each message that the event completes. A connection that breaks its framing,
    // floods, holds back more than the largest frame, sends kMaxOpeningSize bytes without being
    // classified, or holds back kMaxUnadmittedSize before it is admitted yields PEER_CLOSED. A handshake
    // is decided while its message is handled, so the bytes that came with it are judged at the next
    // event. `pool` is working space.
    void OnEvent(SockEventFragment event, CDataPool& pool, const MessageHandler& handle);

    // No further message is handed out, not even of the event that is being handled.
    void Close() { closed_ = true; }
    void Admit() { admitted_ = true; }

    DispatcherKind Kind() const { return kind_; }
    TransportKind Transport() const { return stream_.transport; }

private:
    void Append(Bytes data);
    void Parse(CDataPool& pool);
    bool Floods(const CDataPool& pool);
    void DropParsedBytes();

    InboundStream stream_;
    Bytes buffer_;
    std::uint64_t batch_ = 0;
    std::size_t messagesInBatch_ = 0;
    std::atomic<DispatcherKind> kind_;
    std::atomic<bool> admitted_;
    std::atomic<bool> closed_ = false;
};

class ReassemblyTable {
public:
    // False when the key is present.
    bool AddConnection(const ConnKey& key, TransportKind transport, DispatcherKind kind);
    // The entry that was removed, which is closed.
    std::shared_ptr<ReassemblyEntry> RemoveConnection(const ConnKey& key);
    std::shared_ptr<ReassemblyEntry> Find(const ConnKey& key) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<ConnKey, std::shared_ptr<ReassemblyEntry>> entries_;
};

}  // namespace vantrel

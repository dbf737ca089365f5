// Turns the socket events of one connection into whole messages, and keeps the bytes in between.
//
// Only the P2P thread feeds an entry, so its buffer needs no lock. Any thread may ask for the entry's
// kind, close it, and use the table; the table's lock is held for a lookup and no longer.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "server/msg/dispatch.h"
#include "server/net/fragment_pool.h"

namespace vantrel {

using MessageHandler = std::function<void(const DataPoolRecord&)>;

// What all connections hold back of messages that have not arrived whole, within one bound. A peer
// that may hold a frame of 256 KiB could otherwise hold that much on each of thousands of sockets
// with a byte now and then. Past the bound, the address that holds the most gives up its oldest
// unfinished message: a fast peer's messages are whole at once, so what is held longest is what
// waits on purpose, and choosing by address keeps a host that floods new frames from pushing out
// the slow peers of others.
//
// Any thread may call it; its lock is the last of any order.
class HeldFrames {
public:
    // A block message of 16 KiB in flight, in its read buffers, on each of 2,000 busy connections, or
    // a 64 KiB block on each of 500, and a few bitfields or metainfo of a whole frame besides.
    static constexpr std::size_t kDefaultBound = std::size_t{64} << 20;

    explicit HeldFrames(std::size_t bound = kDefaultBound) : bound_(bound) {}

    // What `key` holds now. With `sameMessage` its unfinished message is the one it held before, and
    // keeps its age. Zero bytes forget it.
    void Hold(const ConnKey& key, std::size_t bytes, bool sameMessage);
    void Forget(const ConnKey& key) { Hold(key, 0, false); }
    // While all hold more than the bound: the connection that has to give up what it holds.
    std::optional<ConnKey> Surplus() const;
    std::size_t HeldBytes() const;

private:
    struct Held {
        std::size_t bytes = 0;
        std::uint64_t age = 0;
    };
    struct OfAddress {
        std::size_t bytes = 0;
        // Oldest first.
        std::set<std::pair<std::uint64_t, ConnKey>> byAge;
    };

    void Remove(const ConnKey& key, const Held& held);
    void Add(const ConnKey& key, const Held& held);

    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::uint64_t nextAge_ = 0;
    std::size_t held_ = 0;
    std::map<ConnKey, Held> byConnection_;
    std::map<Ipv4Address, OfAddress> byAddress_;
    // The largest holder last.
    std::set<std::pair<std::size_t, Ipv4Address>> byBytes_;
};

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
    // when its handshake has been taken. One of our own is admitted from the start. What it holds back
    // is counted in `held`, when there is one, which outlives the entry.
    ReassemblyEntry(const ConnKey& key, TransportKind transport, DispatcherKind kind,
                    HeldFrames* held = nullptr)
        : stream_{.key = key, .transport = transport},
          held_(held),
          kind_(kind),
          admitted_(kind != DISPATCH_NONE) {}
    ~ReassemblyEntry();
    ReassemblyEntry(const ReassemblyEntry&) = delete;
    ReassemblyEntry& operator=(const ReassemblyEntry&) = delete;

    // Calls `handle` with each message that the event completes. A connection that breaks its framing,
    // floods, holds back more than the largest frame, sends kMaxOpeningSize bytes without being
    // classified, or holds back kMaxUnadmittedSize before it is admitted yields PEER_CLOSED. A handshake
    // is decided while its message is handled, so the bytes that came with it are judged at the next
    // event. `pool` is working space.
    void OnEvent(SockEventFragment event, CDataPool& pool, const MessageHandler& handle);
    // Drops what the connection holds back, and yields PEER_CLOSED. Called on the thread that feeds it.
    void GiveUp(CDataPool& pool, const MessageHandler& handle);

    // No further message is handed out, not even of the event that is being handled.
    void Close() { closed_ = true; }
    void Admit() { admitted_ = true; }

    DispatcherKind Kind() const { return kind_; }
    TransportKind Transport() const { return stream_.transport; }

private:
    void HandOut(const CDataPool& pool, const MessageHandler& handle);
    void Append(Bytes data);
    void Parse(CDataPool& pool);
    bool Floods(const CDataPool& pool);
    void DropParsedBytes();

    InboundStream stream_;
    Bytes buffer_;
    HeldFrames* const held_;
    std::uint64_t batch_ = 0;
    std::size_t messagesInBatch_ = 0;
    std::atomic<DispatcherKind> kind_;
    std::atomic<bool> admitted_;
    std::atomic<bool> closed_ = false;
};

class ReassemblyTable {
public:
    explicit ReassemblyTable(std::size_t heldBound = HeldFrames::kDefaultBound) : held_(heldBound) {}

    // False when the key is present.
    bool AddConnection(const ConnKey& key, TransportKind transport, DispatcherKind kind);
    // The entry that was removed, which is closed.
    std::shared_ptr<ReassemblyEntry> RemoveConnection(const ConnKey& key);
    std::shared_ptr<ReassemblyEntry> Find(const ConnKey& key) const;
    void Clear();
    // While the connections hold more than the bound together, closes the one that has to give way.
    // Called on the thread that feeds them.
    void GiveWay(CDataPool& pool, const MessageHandler& handle);
    const HeldFrames& Held() const { return held_; }

private:
    // Before the entries, which tell it when they go.
    HeldFrames held_;
    mutable std::mutex mutex_;
    std::unordered_map<ConnKey, std::shared_ptr<ReassemblyEntry>> entries_;
};

}  // namespace vantrel

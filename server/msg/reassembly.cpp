#include "server/msg/reassembly.h"

#include "server/util/spare_buffers.h"

namespace vantrel {

void HeldFrames::Hold(const ConnKey& key, std::size_t bytes, bool sameMessage) {
    const std::lock_guard lock(mutex_);
    const auto found = byConnection_.find(key);
    const bool known = found != byConnection_.end();
    Held held;
    if (known) {
        held = found->second;
        Remove(key, held);
        byConnection_.erase(found);
    }
    if (bytes == 0) {
        return;
    }
    held.bytes = bytes;
    if (!sameMessage || !known) {
        held.age = nextAge_++;
    }
    Add(key, held);
    byConnection_.emplace(key, held);
}

std::optional<ConnKey> HeldFrames::Surplus() const {
    const std::lock_guard lock(mutex_);
    if (held_ <= bound_) {
        return std::nullopt;
    }
    return byAddress_.at(byBytes_.rbegin()->second).byAge.begin()->second;
}

std::size_t HeldFrames::HeldBytes() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

void HeldFrames::Remove(const ConnKey& key, const Held& held) {
    const auto address = byAddress_.find(key.remote.address);
    OfAddress& of = address->second;
    byBytes_.erase({of.bytes, key.remote.address});
    of.bytes -= held.bytes;
    of.byAge.erase({held.age, key});
    held_ -= held.bytes;
    if (of.byAge.empty()) {
        byAddress_.erase(address);
    } else {
        byBytes_.emplace(of.bytes, key.remote.address);
    }
}

void HeldFrames::Add(const ConnKey& key, const Held& held) {
    OfAddress& of = byAddress_[key.remote.address];
    byBytes_.erase({of.bytes, key.remote.address});
    of.bytes += held.bytes;
    of.byAge.emplace(held.age, key);
    byBytes_.emplace(of.bytes, key.remote.address);
    held_ += held.bytes;
}

ReassemblyEntry::~ReassemblyEntry() {
    if (held_ != nullptr) {
        held_->Forget(stream_.key);
    }
}

void ReassemblyEntry::OnEvent(SockEventFragment event, CDataPool& pool, const MessageHandler& handle) {
    pool.Clear();
    const bool heldBefore = !buffer_.empty();
    if (event.kind == SOCK_EVENT_CONNECTED) {
        GetDispatcher(kind_).OnConnected(stream_, pool);
    } else if (event.kind == SOCK_EVENT_CLOSED) {
        GetDispatcher(kind_).OnClosed(stream_, pool);
    } else if (event.kind == SOCK_EVENT_DATA && !stream_.broken) {
        Append(std::move(event.data));
        Parse(pool);
    }
    // A message that was handed out ends whatever had been held; the rest began in this event.
    const bool sameMessage = heldBefore && pool.Records().empty();
    HandOut(pool, handle);
    DropParsedBytes();
    if (held_ != nullptr) {
        held_->Hold(stream_.key, buffer_.capacity(), sameMessage);
    }
}

void ReassemblyEntry::GiveUp(CDataPool& pool, const MessageHandler& handle) {
    pool.Clear();
    stream_.broken = true;
    RecycleBuffer(std::exchange(buffer_, {}));
    stream_.rest = buffer_;
    if (held_ != nullptr) {
        held_->Forget(stream_.key);
    }
    GetDispatcher(kind_).OnClosed(stream_, pool);
    HandOut(pool, handle);
}

void ReassemblyEntry::HandOut(const CDataPool& pool, const MessageHandler& handle) {
    std::size_t left = pool.Records().size();
    for (DataPoolRecord record : pool.Records()) {
        record.moreFollow = --left > 0;
        if (!closed_) {
            handle(record);
        }
    }
}

void ReassemblyEntry::Append(Bytes data) {
    if (buffer_.empty()) {
        buffer_ = std::move(data);
    } else {
        AppendBytes(buffer_, data);
        RecycleBuffer(std::move(data));
    }
    stream_.rest = buffer_;
}

void ReassemblyEntry::Parse(CDataPool& pool) {
    const bool handshakeWasTaken = stream_.handshakeTaken;
    if (kind_ == DISPATCH_NONE) {
        kind_ = ClassifyConnection(buffer_, stream_.transport == TRANSPORT_TUDP);
    }
    GetDispatcher(kind_).Parse(stream_, pool);

    const bool tookNothing = stream_.rest.size() == buffer_.size();
    if (tookNothing && kind_ == DISPATCH_BT && stream_.transport == TRANSPORT_TCP) {
        kind_ = ReclassifyConnection(buffer_);
        GetDispatcher(kind_).Parse(stream_, pool);
    }

    if (Floods(pool)) {
        pool.Clear();
        stream_.broken = true;
    }
    const bool unknowable = kind_ == DISPATCH_NONE && stream_.rest.size() >= kMaxOpeningSize;
    const bool deciding = stream_.handshakeTaken && !handshakeWasTaken;
    const std::size_t bound = admitted_ || deciding ? kMaxFrameSize : kMaxUnadmittedSize;
    if (stream_.broken || unknowable || stream_.rest.size() > bound) {
        stream_.broken = true;
        stream_.rest = {};
        GetDispatcher(kind_).OnClosed(stream_, pool);
    }
}

bool ReassemblyEntry::Floods(const CDataPool& pool) {
    const bool sameBatch = std::exchange(batch_, pool.Batch()) == pool.Batch();
    messagesInBatch_ = (sameBatch ? messagesInBatch_ : 0) + pool.Records().size();
    return messagesInBatch_ > kMaxMessagesPerBatch;
}

void ReassemblyEntry::DropParsedBytes() {
    if (stream_.rest.empty()) {
        // Thousands of quiet connections should hold no memory.
        RecycleBuffer(std::exchange(buffer_, {}));
    } else if (stream_.rest.size() < buffer_.capacity() / 4) {
        // What is held is what was sent, not the room of a large read before it.
        Bytes kept = CopyToBuffer(stream_.rest);
        RecycleBuffer(std::exchange(buffer_, std::move(kept)));
    } else {
        buffer_.erase(buffer_.begin(), buffer_.end() - std::ssize(stream_.rest));
    }
    stream_.rest = buffer_;
}

bool ReassemblyTable::AddConnection(const ConnKey& key, TransportKind transport, DispatcherKind kind) {
    auto entry = std::make_shared<ReassemblyEntry>(key, transport, kind, &held_);
    const std::lock_guard lock(mutex_);
    return entries_.try_emplace(key, std::move(entry)).second;
}

std::shared_ptr<ReassemblyEntry> ReassemblyTable::RemoveConnection(const ConnKey& key) {
    const std::lock_guard lock(mutex_);
    const auto node = entries_.extract(key);
    if (node.empty()) {
        return nullptr;
    }
    node.mapped()->Close();
    return node.mapped();
}

std::shared_ptr<ReassemblyEntry> ReassemblyTable::Find(const ConnKey& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second;
}

void ReassemblyTable::GiveWay(CDataPool& pool, const MessageHandler& handle) {
    while (const auto surplus = held_.Surplus()) {
        if (const auto entry = Find(*surplus)) {
            entry->GiveUp(pool, handle);
        } else {
            // It has left the table, and goes as soon as its last user lets it go.
            held_.Forget(*surplus);
        }
    }
}

void ReassemblyTable::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace vantrel

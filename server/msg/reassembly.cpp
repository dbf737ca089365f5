#include "server/msg/reassembly.h"

#include "server/util/spare_buffers.h"

namespace vantrel {

void ReassemblyEntry::OnEvent(SockEventFragment event, CDataPool& pool, const MessageHandler& handle) {
    pool.Clear();
    if (event.kind == SOCK_EVENT_CONNECTED) {
        GetDispatcher(kind_).OnConnected(stream_, pool);
    } else if (event.kind == SOCK_EVENT_CLOSED) {
        GetDispatcher(kind_).OnClosed(stream_, pool);
    } else if (event.kind == SOCK_EVENT_DATA && !stream_.broken) {
        Append(std::move(event.data));
        Parse(pool);
    }
    std::size_t left = pool.Records().size();
    for (DataPoolRecord record : pool.Records()) {
        record.moreFollow = --left > 0;
        if (!closed_) {
            handle(record);
        }
    }
    DropParsedBytes();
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
    } else {
        buffer_.erase(buffer_.begin(), buffer_.end() - std::ssize(stream_.rest));
    }
    stream_.rest = buffer_;
}

bool ReassemblyTable::AddConnection(const ConnKey& key, TransportKind transport, DispatcherKind kind) {
    auto entry = std::make_shared<ReassemblyEntry>(key, transport, kind);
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

void ReassemblyTable::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace vantrel

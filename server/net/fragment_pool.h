// What happens on the peer connections, as a queue of events for the dispatch manager. The events of
// one connection keep their order.
//
// The socket workers and the reliable UDP transport push, and one thread takes. The pool's lock is
// the last of any order.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/bytes.h"
#include "platform/event.h"
#include "server/util/conn_key.h"

namespace vantrel {

enum SockEventKind : std::uint8_t {
    // An outgoing connection is up, or a plain UDP socket was started.
    SOCK_EVENT_CONNECTED = 0,
    // Always comes before the connection's first data.
    SOCK_EVENT_ACCEPTED = 1,
    // One TCP read, one datagram, or a run of a reliable-UDP stream.
    SOCK_EVENT_DATA = 2,
    // The connection ended, failed or was silent for a minute. It is still there: whoever takes the
    // event closes it, and is reminded every minute until then.
    SOCK_EVENT_CLOSED = 3,
};

// The most bytes that one event carries.
inline constexpr std::size_t kMaxFragmentSize = 66560;

struct SockEventFragment {
    ConnKey key;
    SockEventKind kind = SOCK_EVENT_DATA;
    Bytes data;
};

class CFragmentPool {
public:
    // `wake` is set when an event enters the empty pool. Pools may share it.
    explicit CFragmentPool(platform::Event& wake) : wake_(wake) {}

    void Push(const ConnKey& key, SockEventKind kind, Bytes data = {});
    // Everything that is queued, oldest first.
    std::vector<SockEventFragment> PopAll();
    void Clear() { PopAll(); }

    // The taker has fallen behind. Sockets are not read meanwhile, which slows the senders down.
    bool IsCongested() const { return heldBytes_ >= kCongestedBytes; }

    static constexpr std::size_t kCongestedBytes = std::size_t{16} << 20;

private:
    platform::Event& wake_;
    std::mutex mutex_;
    std::vector<SockEventFragment> fragments_;
    std::atomic<std::size_t> heldBytes_ = 0;
};

}  // namespace vantrel

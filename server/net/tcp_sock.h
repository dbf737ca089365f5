// The TCP sockets of the peer traffic: a connection, and the listener that accepts them.
// A connection's lock guards its send queue, and is taken before a fragment pool's.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "server/net/send_queue.h"
#include "server/net/sock.h"

namespace vantrel {

class CTcpSock final : public CSock {
public:
    // An accepted connection.
    CTcpSock(platform::Socket socket, Endpoint remote, CFragmentPool& events);
    // An outgoing one, which counts in `pendingConnects` until its attempt has ended.
    CTcpSock(platform::Socket socket, Endpoint remote, CFragmentPool& events,
             std::atomic<int>& pendingConnects);
    ~CTcpSock() override;

    int Send(ByteSpan head, ByteSpan body) override;
    std::size_t UnsentBytes() const override { return unsentBytes_; }

    // An accepted connection is unclassified until the layer above has recognised how it opened.
    void Admit() { Move(TcpEvent::Admitted); }
    // Reports an unclassified connection as closed, so that a newer one can have its place.
    // False when it is not unclassified.
    bool GiveWay() { return Move(TcpEvent::Expired); }
    // Reports an accepted connection as closed, classified or not, so that a connection of another
    // address can have its place. False when it had ended already.
    bool Evict() { return Move(TcpEvent::Evicted); }

    platform::PollItem Interest() const override;
    void OnRead(MutableByteSpan buffer) override;
    void OnSend() override;
    void OnTimer() override;
    void ExcuseSilence() override;

private:
    // | state        | reads | sends | left on                                                          |
    // |--------------|-------|-------|------------------------------------------------------------------|
    // | Connecting   | no    | no    | Connected → Open; ConnectFailed → Dead                           |
    // | Unclassified | yes   | yes   | Admitted → Open; Expired, Evicted, PeerEnded → Ended;            |
    // |              |       |       | SendFailed → Dead                                                |
    // | Open         | yes   | yes   | Evicted, PeerEnded → Ended; SendFailed → Dead                    |
    // | Ended        | no    | yes   | SendFailed → Dead; the peer may only have stopped sending        |
    // | Dead         | no    | no    | nothing                                                          |
    // CLOSED is reported once, on the way into Ended or Dead.
    enum class TcpState { Connecting, Unclassified, Open, Ended, Dead };
    enum class TcpEvent { Connected, ConnectFailed, Admitted, Expired, Evicted, PeerEnded, SendFailed };
    static std::optional<TcpState> Next(TcpState state, TcpEvent event);
    // False when the event does not apply in the current state. Any thread may call it.
    bool Move(TcpEvent event);

    bool Open() override;
    void OnConnectEnded();
    // The caller holds the lock.
    void GiveUpSending();
    // The caller holds the lock.
    void NoteUnsent();

    std::atomic<TcpState> tcpState_;
    // Set while the socket counts as connecting.
    std::atomic<int>* pendingConnects_ = nullptr;
    // The worker's.
    platform::Tick unclassifiedSince_ = platform::TickCount();

    std::mutex sendMutex_;
    SendQueue queue_;
    // The queue's size, for those who must not wait for a send to return. It counts in the budget
    // that all peer connections share.
    std::atomic<std::size_t> unsentBytes_ = 0;
};

class CTcpListenSock final : public CSock {
public:
    using AcceptHandler = std::function<void(platform::Socket socket, Endpoint remote)>;

    CTcpListenSock(platform::Socket listener, CFragmentPool& events, AcceptHandler onAccept);

    platform::PollItem Interest() const override;
    void OnRead(MutableByteSpan buffer) override;
    void OnTimer() override { fruitlessWakes_ = 0; }

private:
    bool Open() override { return true; }

    const AcceptHandler onAccept_;
    int fruitlessWakes_ = 0;
};

}  // namespace vantrel

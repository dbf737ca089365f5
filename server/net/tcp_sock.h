// The TCP sockets of the peer traffic: a connection, and the listener that accepts them.
// A connection's lock guards its send queue, and is taken before a fragment pool's.
#pragma once

#include <functional>
#include <mutex>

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
    void Admit() { unclassified_ = false; }
    // Reports an unclassified connection as closed, so that a newer one can have its place.
    // False when it has been admitted.
    bool GiveWay();

    platform::PollItem Interest() const override;
    void OnRead(MutableByteSpan buffer) override;
    void OnSend() override;
    void OnTimer() override;
    void ExcuseSilence() override;

private:
    bool Open() override;
    void OnConnectEnded();
    void ReportEnd();
    // The caller holds the lock.
    void GiveUpSending();

    // Set while the socket is connecting.
    std::atomic<int>* pendingConnects_ = nullptr;
    std::atomic<bool> ended_ = false;
    std::atomic<bool> unclassified_ = false;
    // The worker's.
    platform::Tick unclassifiedSince_ = platform::TickCount();

    std::mutex sendMutex_;
    SendQueue queue_;
    bool canSend_ = true;
    // The queue's size, for those who must not wait for a send to return.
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

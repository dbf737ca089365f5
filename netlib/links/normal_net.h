// One download, whatever its protocol: where it stands in the file, its connections, and when it tries
// again. The downloader calls it with its lock held, and nothing here waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/url.h"
#include "netlib/links/download_file.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace vantrel::netlib {

// The event loop holds a connection while it waits without the lock, so the socket stays valid when
// another thread drops the connection meanwhile.
struct DownloadConnection {
    platform::Socket socket;
    bool connecting = true;
    bool dropped = false;
};
using ConnectionPtr = std::shared_ptr<DownloadConnection>;

class CNormalNet {
public:
    struct RetryRule {
        std::chrono::seconds pause;
        // HTTP's count starts again after real progress; FTP's covers the download's whole life.
        bool progressEarnsRetriesBack = false;
    };

    virtual ~CNormalNet() = default;

    virtual const HostAndPort& Server() const = 0;

    bool IsRunning() const { return state_ == State::Running; }
    bool IsComplete() const { return state_ == State::Complete; }
    DownloadFile& File() { return file_; }

    // Whether it wants a new connection now. The downloader then looks the server up and calls Connect.
    bool IsConnectDue() const;
    bool Connect(std::optional<Ipv4Address> address);

    const std::vector<ConnectionPtr>& Connections() const { return connections_; }
    // `buffer` is room to receive into.
    void OnReady(DownloadConnection& connection, MutableByteSpan buffer);
    void DropIfStalled();

    // Nothing when the byte at `offset` has not arrived; the download then turns to it.
    std::optional<std::size_t> Read(std::uint64_t offset, MutableByteSpan buffer);

    void Stop();

protected:
    // What is to happen after an event.
    enum class Next {
        Continue,
        Ended,      // the reply ended where it said it would: go on at the next gap
        Move,       // the rest of this connection is of no use: go on at the next gap
        Reconnect,  // the same after a failure
        Redirect,   // go on at once at the address that the server gave
        Finish,
        Fail,
    };

    CNormalNet(std::string localPath, RetryRule retryRule);

    // Forgets the last dialogue; `connection` is the first of the next.
    virtual void BeginDialogue(DownloadConnection& connection) = 0;
    virtual Next OnConnected(DownloadConnection& connection) = 0;
    virtual Next OnConnectFailed() = 0;
    virtual Next OnReadable(DownloadConnection& connection, ByteSpan bytes) = 0;
    virtual Next OnClosed(DownloadConnection& connection, bool orderly) = 0;
    virtual Next OnWriteFailed() = 0;
    virtual bool CanResume() const = 0;

    // Null when the attempt cannot even start.
    DownloadConnection* Open(Endpoint remote);
    static Next Send(const DownloadConnection& connection, std::string_view text);

    // False when it contradicts what an earlier reply said: the file has changed.
    bool SetTotalSize(std::uint32_t size);
    const std::optional<std::uint32_t>& TotalSize() const { return totalSize_; }
    std::uint32_t WriteOffset() const { return writeOffset_; }
    void SetWriteOffset(std::uint32_t offset) { writeOffset_ = offset; }
    // The reply is a part whose bytes begin at `start`, which need not be the offset asked for.
    void BeginPartAt(std::uint32_t start);

    // Writes at the write offset, but not beyond the file's end.
    Next Store(ByteSpan bytes);

    // A server that sends the file from its start whatever it is asked is read to the end.
    void SetServerIgnoresRanges(bool ignores) { serverIgnoresRanges_ = ignores; }
    void SetFailureCount(int count) { failures_ = count; }

private:
    enum class State { Running, Complete, Stopped };

    // How far the present dialogue has come with the file, which decides what its end costs.
    //
    // | from             | event                                                    | to        |
    // |------------------|----------------------------------------------------------|-----------|
    // | any              | a dialogue begins                                        | None      |
    // | None             | a part that begins elsewhere than the offset asked for   | Elsewhere |
    // | None             | new bytes                                                | Little    |
    // | Little/Elsewhere | 64 KiB of new bytes in all, or 10 s since the first ones | Earned    |
    //
    // Reaching Earned starts the retry count again where the rule says so. At the dialogue's end:
    //
    // | progress  | Ended                   | Move                    | Reconnect               |
    // |-----------|-------------------------|-------------------------|-------------------------|
    // | None      | a retry after the pause | a retry after the pause | a retry after the pause |
    // | Little    | a retry after the pause | at once, free           | a retry after the pause |
    // | Elsewhere | a retry after the pause | a retry after the pause | a retry after the pause |
    // | Earned    | at once, free           | at once, free           | a retry at once         |
    //
    // A redirect is a retry at once while fewer than five have been followed so since the download
    // began or last brought 64 KiB of new bytes, and a retry after the pause past that: ten seconds
    // that earned a byte give none back. So a server that gives a byte or two a connection meets the
    // retry limit, with a pause before each connection, even when each reply ends where it said. A
    // move that brought little is free only when its part began where it was asked: it then wrote
    // from a gap's start onwards and ended by closing that gap. A part that begins elsewhere is
    // taken, but a server that places each one where the next has to move on would otherwise lead
    // the download around the file a byte a connection.
    enum class Progress { None, Little, Elsewhere, Earned };

    void BeginProgress();
    void AddProgress(std::uint64_t newBytes);
    void CheckEarned();
    void RequestOffset(std::uint32_t offset);
    void Apply(Next next);
    void EndDialogue(Next next);
    void Retry(std::chrono::seconds pause);
    void StartOver(std::chrono::seconds pause);
    void CloseConnections();

    DownloadFile file_;
    const RetryRule retryRule_;
    State state_ = State::Running;
    std::vector<ConnectionPtr> connections_;

    std::optional<std::uint32_t> totalSize_;
    // Where the next received byte belongs; between connections, where the next one starts.
    std::uint32_t writeOffset_ = 0;
    bool serverIgnoresRanges_ = false;

    Progress progress_ = Progress::None;
    std::uint64_t dialogueNewBytes_ = 0;
    platform::Tick firstNewByteAt_ = 0;
    int failures_ = 0;
    // Redirects followed at once, and new bytes, since quickRedirects_ was last zero.
    int quickRedirects_ = 0;
    std::uint64_t newBytesForRedirects_ = 0;
    platform::Tick lastEvent_ = platform::TickCount();
    std::chrono::milliseconds pause_{0};
};

}  // namespace vantrel::netlib

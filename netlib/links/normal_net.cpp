#include "netlib/links/normal_net.h"

#include <algorithm>
#include <cstdio>

#include "platform/process.h"

namespace vantrel::netlib {
namespace {

using namespace std::chrono_literals;

constexpr int kMaxFailures = 10;
constexpr std::chrono::milliseconds kStallLimit = 60s;
// A reader this close ahead is reached sooner by going on than by a new connection.
constexpr std::uint32_t kNearAhead = 512 * 1024;
// What a dialogue must bring for its end not to count against the retry limit.
constexpr std::uint64_t kEarnedBytes = 64 * 1024;
constexpr std::chrono::milliseconds kEarnedTime = 10s;
// Redirects followed at once since the download began or last brought 64 KiB of new bytes; a usual
// chain of them is shorter. Progress earned by time alone gives none back, or a byte held for ten
// seconds would buy a burst of connections.
constexpr int kQuickRedirects = 5;

}  // namespace

CNormalNet::CNormalNet(std::string localPath, RetryRule retryRule)
    : file_(std::move(localPath)), retryRule_(retryRule) {}

bool CNormalNet::IsConnectDue() const {
    return IsRunning() && connections_.empty() && platform::MillisecondsSince(lastEvent_) >= pause_.count();
}

bool CNormalNet::Connect(std::optional<Ipv4Address> address) {
    DownloadConnection* connection = address ? Open({*address, Server().port}) : nullptr;
    if (connection == nullptr) {
        Retry(retryRule_.pause);
        return false;
    }
    BeginProgress();
    BeginDialogue(*connection);
    return true;
}

void CNormalNet::OnReady(DownloadConnection& connection, MutableByteSpan buffer) {
    if (connection.dropped) {
        return;
    }
    lastEvent_ = platform::TickCount();
    if (std::exchange(connection.connecting, false)) {
        if (!connection.socket.ConnectSucceeded()) {
            Apply(OnConnectFailed());
            return;
        }
        const Next next = OnConnected(connection);
        if (next != Next::Continue) {
            std::printf("Error %d: Connect Failed\n", platform::LastErrorCode());
        }
        Apply(next);
        return;
    }
    const platform::Transfer received = connection.socket.Receive(buffer);
    if (received.Ok()) {
        Apply(OnReadable(connection, buffer.first(received.count)));
    } else if (received.Ended()) {
        std::erase_if(connections_, [&](const ConnectionPtr& held) { return held.get() == &connection; });
        // Wine reports a reset that came during a wait as an ordinary end, but the socket still knows.
        const bool orderly =
            received.status == platform::SocketStatus::Closed && connection.socket.ConnectSucceeded();
        Apply(OnClosed(connection, orderly));
    }
}

void CNormalNet::DropIfStalled() {
    if (!connections_.empty() && platform::MillisecondsSince(lastEvent_) >= kStallLimit.count()) {
        Apply(Next::Reconnect);
    }
}

std::optional<std::size_t> CNormalNet::Read(std::uint64_t offset, MutableByteSpan buffer) {
    if (offset == totalSize_) {
        return 0;
    }
    if (offset > totalSize_.value_or(kMaxDownloadSize)) {
        return std::nullopt;
    }
    const auto position = static_cast<std::uint32_t>(offset);
    if (file_.Held().EndOfRun(position) == position) {
        RequestOffset(position);
        return std::nullopt;
    }
    return file_.Read(position, buffer);
}

void CNormalNet::RequestOffset(std::uint32_t offset) {
    const bool serverHasAnswered = totalSize_ || writeOffset_ > 0;
    const bool near = offset >= writeOffset_ && offset - writeOffset_ <= kNearAhead;
    if (!serverHasAnswered || near || serverIgnoresRanges_) {
        return;
    }
    state_ = State::Running;
    writeOffset_ = offset;
    StartOver(0s);
}

void CNormalNet::Stop() {
    CloseConnections();
    if (IsRunning()) {
        state_ = State::Stopped;
    }
}

DownloadConnection* CNormalNet::Open(Endpoint remote) {
    platform::Socket socket = platform::Socket::Tcp();
    if (!socket || !socket.StartConnect(remote)) {
        return nullptr;
    }
    lastEvent_ = platform::TickCount();
    connections_.push_back(std::make_shared<DownloadConnection>());
    connections_.back()->socket = std::move(socket);
    return connections_.back().get();
}

CNormalNet::Next CNormalNet::Send(const DownloadConnection& connection, std::string_view text) {
    // Requests are far smaller than a socket's buffer, so one that does not fit means a dead peer.
    const platform::Transfer sent = connection.socket.Send(AsBytes(text));
    return sent.Ok() && sent.count == text.size() ? Next::Continue : Next::Reconnect;
}

bool CNormalNet::SetTotalSize(std::uint32_t size) {
    if (size == 0 || size > kMaxDownloadSize || size != totalSize_.value_or(size)) {
        return false;
    }
    totalSize_ = size;
    return true;
}

CNormalNet::Next CNormalNet::Store(ByteSpan bytes) {
    const std::uint32_t end = totalSize_.value_or(kMaxDownloadSize);
    const std::size_t room = end - std::min(end, writeOffset_);
    if (!totalSize_ && bytes.size() > room) {
        return Next::Fail;
    }
    bytes = bytes.first(std::min(room, bytes.size()));
    if (!bytes.empty()) {
        const std::uint64_t heldBefore = file_.Held().Count();
        if (file_.Write(writeOffset_, bytes) == DownloadFile::Written::Failed) {
            return OnWriteFailed();
        }
        AddProgress(file_.Held().Count() - heldBefore);
        writeOffset_ += static_cast<std::uint32_t>(bytes.size());
    }
    if (!totalSize_) {
        return Next::Continue;
    }
    const std::uint32_t missing = file_.Held().NextMissing(writeOffset_, end);
    if (missing == end) {
        return Next::Finish;
    }
    return missing == writeOffset_ || serverIgnoresRanges_ ? Next::Continue : Next::Move;
}

void CNormalNet::BeginProgress() {
    progress_ = Progress::None;
    dialogueNewBytes_ = 0;
}

void CNormalNet::BeginPartAt(std::uint32_t start) {
    if (start != writeOffset_ && progress_ == Progress::None) {
        progress_ = Progress::Elsewhere;
    }
    writeOffset_ = start;
}

void CNormalNet::AddProgress(std::uint64_t newBytes) {
    if (newBytes == 0) {
        return;
    }
    if (dialogueNewBytes_ == 0) {
        firstNewByteAt_ = platform::TickCount();
    }
    if (progress_ == Progress::None) {
        progress_ = Progress::Little;
    }
    dialogueNewBytes_ += newBytes;
    newBytesForRedirects_ += newBytes;
    if (newBytesForRedirects_ >= kEarnedBytes) {
        newBytesForRedirects_ = 0;
        quickRedirects_ = 0;
    }
    CheckEarned();
}

void CNormalNet::CheckEarned() {
    const bool earning =
        dialogueNewBytes_ > 0 && (progress_ == Progress::Little || progress_ == Progress::Elsewhere);
    const bool earned = dialogueNewBytes_ >= kEarnedBytes ||
                        platform::MillisecondsSince(firstNewByteAt_) >= kEarnedTime.count();
    if (earning && earned) {
        progress_ = Progress::Earned;
        if (retryRule_.progressEarnsRetriesBack) {
            failures_ = 0;
        }
    }
}

void CNormalNet::Apply(Next next) {
    switch (next) {
        case Next::Continue:
            break;
        case Next::Ended:
        case Next::Move:
        case Next::Reconnect:
        case Next::Redirect:
            if (totalSize_) {
                writeOffset_ = file_.Held().NextMissing(writeOffset_, *totalSize_);
            }
            EndDialogue(next);
            break;
        case Next::Finish:
            CloseConnections();
            file_.Finish(*totalSize_);
            state_ = State::Complete;
            break;
        case Next::Fail:
            Stop();
            break;
    }
}

// The second table of Progress.
void CNormalNet::EndDialogue(Next next) {
    CheckEarned();
    const bool free =
        (next == Next::Move && (progress_ == Progress::Little || progress_ == Progress::Earned)) ||
        (next == Next::Ended && progress_ == Progress::Earned);
    if (free) {
        StartOver(0s);
    } else if (!CanResume()) {
        Stop();
    } else if (next == Next::Redirect && quickRedirects_ < kQuickRedirects) {
        ++quickRedirects_;
        Retry(0s);
    } else if (next != Next::Redirect && progress_ == Progress::Earned) {
        Retry(0s);
    } else {
        Retry(retryRule_.pause);
    }
}

void CNormalNet::Retry(std::chrono::seconds pause) {
    if (failures_ >= kMaxFailures) {
        Stop();
        return;
    }
    ++failures_;
    StartOver(pause);
}

void CNormalNet::StartOver(std::chrono::seconds pause) {
    CloseConnections();
    lastEvent_ = platform::TickCount();
    pause_ = pause;
}

void CNormalNet::CloseConnections() {
    for (const ConnectionPtr& connection : connections_) {
        connection->dropped = true;
    }
    connections_.clear();
}

}  // namespace vantrel::netlib

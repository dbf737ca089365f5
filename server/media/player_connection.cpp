#include "server/media/player_connection.h"

#include <array>
#include <utility>

#include "common/url.h"
#include "server/media/player_routes.h"

namespace vantrel {
namespace {

constexpr int kSendBufferSize = 131072;
constexpr std::uint32_t kStallLimitMs = 50000;
// A head that does not end within this time is taken as it stands.
constexpr std::uint32_t kRequestTimeMs = 3000;

PlayerTask Describe(const RefPtr<CTask>& task) {
    const TaskFlags flags = task->Flags();
    return {
        .antiLeech = (flags & TASK_FLAG_ANTI_LEECH) != 0,
        .antiDownload = (flags & TASK_FLAG_ANTI_DOWNLOAD) != 0,
        .adUrl = task->GetAdUrl(),
        .readMetafile =
            [task] {
                const auto metainfo = task->Metainfo();
                return metainfo ? ToBytes(metainfo->Raw()) : Bytes();
            },
    };
}

}  // namespace

PlayerConnection::PlayerConnection(const PlayerServices& services, AcceptedClient client)
    : services_(services), client_(std::move(client)) {
    client_.socket.SetSendBufferSize(kSendBufferSize);
    // An idle connection has no time limit, so a client that vanished would lock its address out for good.
    client_.socket.SetKeepAlive();
}

PlayerConnection::~PlayerConnection() {
    SetStream({}, std::nullopt);
}

platform::PollItem PlayerConnection::Item() const {
    // A client that does not take its reply is not read from, which bounds what it can make us hold.
    return {.socket = &client_.socket, .wantRead = unsent_.Empty(), .wantWrite = !unsent_.Empty()};
}

void PlayerConnection::Serve(const platform::PollItem& item) {
    const bool ended = item.readable && !Receive();
    if (!request_.empty() && (ended || !IsPlayerRequestUnfinished(request_) ||
                              platform::MillisecondsSince(requestStart_) > kRequestTimeMs)) {
        Answer(std::exchange(request_, {}));
    }
    if (item.writable) {
        finished_ |= !unsent_.Flush(client_.socket);
        lastActivity_ = platform::TickCount();
    }
    const bool stalled = platform::MillisecondsSince(lastActivity_) > kStallLimitMs;
    finished_ |= ended || (unsent_.Empty() ? closeWhenSent_ : stalled);
}

bool PlayerConnection::Receive() {
    std::array<std::byte, kMaxPlayerRequestSize> buffer;
    const MutableByteSpan room = std::span(buffer).subspan(request_.size());
    const platform::Transfer transfer = client_.socket.Receive(room);
    if (transfer.Ok()) {
        requestStart_ = request_.empty() ? platform::TickCount() : requestStart_;
        request_ += AsText(room.first(transfer.count));
    }
    return !transfer.Ended();
}

void PlayerConnection::Answer(std::string_view request) {
    SetStream({}, std::nullopt);
    lastActivity_ = platform::TickCount();

    const std::string_view target = RequestTarget(request);
    if (IsHashUrlPath(target)) {
        AnswerPlayer(request);
    } else if (const auto document = FindFixedDocument(target)) {
        Reply(AsBytes(*document), false);
    } else {
        AnswerMediaRequest(request);
    }
}

void PlayerConnection::AnswerPlayer(std::string_view text) {
    const auto request = ParsePlayerRequest(text);
    if (!request) {
        Reply(AsBytes(kPlayerNotFound), true);
        return;
    }
    const RefPtr<CTask> task = request->hash ? services_.tasks.FindTask(*request->hash) : nullptr;
    const PlayerContext context{
        .client = Address(),
        .task = task ? std::optional(Describe(task)) : std::nullopt,
        .domainRules = services_.domainRules,
        .withoutAds = services_.tracker.IsRedirectFlagSet(),
    };
    const PlayerAnswer answer = HandlePlayerRequest(*request, context);
    if (answer.streamFrom) {
        SetStream({.task = request->hash}, answer.streamFrom);
        task->UpdateAvailableEnd(*answer.streamFrom);
    }
    Reply(AsBytes(answer.reply), !answer.streamFrom);
}

void PlayerConnection::AnswerMediaRequest(std::string_view text) {
    // The proxy script sends only the local browser here; anyone else could have us contact any host.
    const auto request = Address().IsLoopback() ? ParseMediaRequest(text) : std::nullopt;
    if (!request) {
        finished_ = true;
        return;
    }
    const auto task = services_.agent.GetLinkHash(request->key);
    if (task && services_.tasks.IsTaskComplete(*task) && !request->bypassesTasks) {
        SetStream({.task = task, .agentRequest = request->key}, 0);
        return;
    }
    SetStream({.agentRequest = request->key}, 0);
    finished_ |=
        services_.agent.AddTask(text, request->url, request->key, request->offset) == AgentAddResult::Failed;
}

void PlayerConnection::Reply(ByteSpan reply, bool thenClose) {
    closeWhenSent_ = thenClose;
    finished_ |= !unsent_.Send(client_.socket, reply) || (thenClose && unsent_.Empty());
}

std::size_t PlayerConnection::SendNext(MutableByteSpan buffer) {
    if (!position_ || finished_ || !unsent_.Empty()) {
        return 0;
    }
    const Source source = GetSource();
    if (const Bytes page = source.agentRequest ? services_.agent.GetRawReply(*source.agentRequest) : Bytes();
        !page.empty()) {
        position_.reset();
        Reply(page, true);
        return 0;
    }
    const bool stalled = platform::MillisecondsSince(lastActivity_) > kStallLimitMs;
    const auto count = stalled ? std::nullopt : ReadNext(source, buffer);
    if (count.value_or(0) == 0) {
        finished_ = !count;
        return 0;
    }
    // The position counts only what went out, so the rest is simply read again.
    const platform::Transfer transfer = client_.socket.Send(buffer.first(*count));
    finished_ = transfer.Ended();
    if (!transfer.Ok()) {
        return 0;
    }
    *position_ += transfer.count;
    lastActivity_ = platform::TickCount();
    return transfer.count;
}

std::optional<std::size_t> PlayerConnection::ReadNext(const Source& source, MutableByteSpan buffer) const {
    const ReadResult read =
        source.task ? services_.tasks.ReadContent(*source.task, *position_, buffer) : ReadResult{};
    if (read.status == ReadResult::Status::PastEnd) {
        return std::nullopt;
    }
    if (read.bytes > 0 || !source.agentRequest) {
        return read.bytes;
    }
    const AgentRead fetched =
        services_.agent.ReadData(*source.agentRequest, buffer, static_cast<std::uint32_t>(*position_));
    return fetched.pastEnd ? std::nullopt : std::optional(fetched.count);
}

bool PlayerConnection::BindRequestToTask(const RequestKey& key, const InfoHash& task) {
    const std::lock_guard lock(sourceMutex_);
    if (source_.agentRequest != key) {
        return false;
    }
    source_.task = task;
    return true;
}

PlayerConnection::Source PlayerConnection::GetSource() const {
    const std::lock_guard lock(sourceMutex_);
    return source_;
}

void PlayerConnection::SetStream(const Source& source, std::optional<std::uint64_t> position) {
    position_ = position;
    std::unique_lock lock(sourceMutex_);
    const Source previous = std::exchange(source_, source);
    lock.unlock();
    if (previous.agentRequest) {
        services_.agent.OnClose(*previous.agentRequest, AgentClose::Erase);
    }
}

}  // namespace vantrel

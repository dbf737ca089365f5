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

// Where each event takes each state.
ConnectionState After(ConnectionState state, ConnectionEvent event) {
    using enum ConnectionState;
    constexpr std::size_t kEvents = static_cast<std::size_t>(ConnectionEvent::Ended) + 1;
    constexpr std::size_t kStates = static_cast<std::size_t>(Finished) + 1;
    // One row a state, in the order of the enum.
    // clang-format off
    constexpr std::array<std::array<ConnectionState, kEvents>, kStates> kMoves = {{
        //              Replied   RepliedLast StreamStarted SocketFull Drained    Ended
        /* Idle */      {Replying, Closing,    Blocked,      Idle,      Idle,      Finished},
        /* Replying */  {Replying, Closing,    Blocked,      Replying,  Idle,      Finished},
        /* Closing */   {Closing,  Closing,    Closing,      Closing,   Finished,  Finished},
        /* Streaming */ {Replying, Closing,    Blocked,      Blocked,   Streaming, Finished},
        /* Blocked */   {Replying, Closing,    Blocked,      Blocked,   Streaming, Finished},
        /* Finished */  {Finished, Finished,   Finished,     Finished,  Finished,  Finished},
    }};
    // clang-format on
    return kMoves[static_cast<std::size_t>(state)][static_cast<std::size_t>(event)];
}

}  // namespace

PlayerConnection::PlayerConnection(const PlayerServices& services, AcceptedClient client)
    : services_(services), client_(std::move(client)) {
    client_.socket.SetSendBufferSize(kSendBufferSize);
    // An idle connection has no time limit, so a client that vanished would lock its address out for good.
    client_.socket.SetKeepAlive();
}

PlayerConnection::~PlayerConnection() {
    SetStream({});
}

platform::PollItem PlayerConnection::Item() const {
    // A client that does not take what it is sent is not read from, which bounds what it can make us hold.
    return {.socket = &client_.socket, .wantRead = !HasUnsent(), .wantWrite = HasUnsent()};
}

void PlayerConnection::Serve(const platform::PollItem& item) {
    const bool ended = item.readable && !Receive();
    if (!request_.empty() && (ended || !IsPlayerRequestUnfinished(request_) ||
                              platform::MillisecondsSince(requestStart_) > kRequestTimeMs)) {
        Answer(std::exchange(request_, {}));
    }
    if (item.writable) {
        Flush();
        lastActivity_ = platform::TickCount();
    }
    const bool stalled = HasUnsent() && platform::MillisecondsSince(lastActivity_) > kStallLimitMs;
    if (ended || stalled) {
        Move(ConnectionEvent::Ended);
    }
}

void PlayerConnection::Move(ConnectionEvent event) {
    state_ = After(state_, event);
    // What was handed to the socket may have gone at once.
    if (!HasUnsent()) {
        state_ = After(state_, ConnectionEvent::Drained);
    }
}

void PlayerConnection::Flush() {
    if (!streamRest_.empty()) {
        const platform::Transfer transfer = client_.socket.Send(streamRest_);
        if (transfer.Ended()) {
            Move(ConnectionEvent::Ended);
            return;
        }
        streamRest_.erase(streamRest_.begin(), streamRest_.begin() + (transfer.Ok() ? transfer.count : 0));
        if (streamRest_.empty()) {
            streamRest_ = Bytes();
        }
    }
    if (!unsent_.Flush(client_.socket)) {
        Move(ConnectionEvent::Ended);
    } else if (!HasUnsent()) {
        Move(ConnectionEvent::Drained);
    }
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
    SetStream({});
    lastActivity_ = platform::TickCount();

    const std::string_view target = RequestTarget(request);
    if (IsHashUrlPath(target)) {
        AnswerPlayer(request);
    } else if (const auto document = FindFixedDocument(target)) {
        Reply(AsBytes(*document), ConnectionEvent::Replied);
    } else {
        AnswerMediaRequest(request);
    }
}

void PlayerConnection::AnswerPlayer(std::string_view text) {
    const auto request = ParsePlayerRequest(text);
    if (!request) {
        Reply(AsBytes(kPlayerNotFound), ConnectionEvent::RepliedLast);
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
        SetStream({.task = request->hash}, *answer.streamFrom);
        task->UpdateAvailableEnd(*answer.streamFrom);
    }
    Reply(AsBytes(answer.reply),
          answer.streamFrom ? ConnectionEvent::StreamStarted : ConnectionEvent::RepliedLast);
}

void PlayerConnection::AnswerMediaRequest(std::string_view text) {
    // The proxy script sends only the local browser here; anyone else could have us contact any host.
    const auto request = Address().IsLoopback() ? ParseMediaRequest(text) : std::nullopt;
    if (!request) {
        Move(ConnectionEvent::Ended);
        return;
    }
    const auto task = services_.agent.GetLinkHash(request->key);
    if (task && services_.tasks.IsTaskComplete(*task) && !request->bypassesTasks) {
        SetStream({.task = task, .agentRequest = request->key});
        Move(ConnectionEvent::StreamStarted);
        return;
    }
    SetStream({.agentRequest = request->key});
    const bool added =
        services_.agent.AddTask(text, request->url, request->key, request->offset) != AgentAddResult::Failed;
    Move(added ? ConnectionEvent::StreamStarted : ConnectionEvent::Ended);
}

void PlayerConnection::Reply(ByteSpan reply, ConnectionEvent kind) {
    Move(unsent_.Send(client_.socket, reply) ? kind : ConnectionEvent::Ended);
}

std::size_t PlayerConnection::SendNext(MutableByteSpan buffer) {
    if (state_ != ConnectionState::Streaming) {
        return 0;
    }
    const Source source = GetSource();
    if (const Bytes page = source.agentRequest ? services_.agent.GetRawReply(*source.agentRequest) : Bytes();
        !page.empty()) {
        Reply(page, ConnectionEvent::RepliedLast);
        return 0;
    }
    const bool stalled = platform::MillisecondsSince(lastActivity_) > kStallLimitMs;
    const auto count = stalled ? std::nullopt : ReadNext(source, buffer);
    if (!count) {
        Move(ConnectionEvent::Ended);
    }
    if (count.value_or(0) == 0) {
        return 0;
    }
    const ByteSpan chunk = buffer.first(*count);
    const platform::Transfer transfer = client_.socket.Send(chunk);
    if (transfer.Ended()) {
        Move(ConnectionEvent::Ended);
        return 0;
    }
    // Bytes once read stay with the stream until the socket takes them. Read again on every run, those of
    // sixty players that had stopped reading took more than half a core.
    const std::size_t taken = transfer.Ok() ? transfer.count : 0;
    position_ += chunk.size();
    if (taken > 0) {
        lastActivity_ = platform::TickCount();
    }
    if (taken < chunk.size()) {
        streamRest_.assign(chunk.begin() + static_cast<std::ptrdiff_t>(taken), chunk.end());
        Move(ConnectionEvent::SocketFull);
    }
    return chunk.size();
}

std::optional<std::size_t> PlayerConnection::ReadNext(const Source& source, MutableByteSpan buffer) const {
    const ReadResult read =
        source.task ? services_.tasks.ReadContent(*source.task, position_, buffer) : ReadResult{};
    if (read.status == ReadResult::Status::PastEnd) {
        return std::nullopt;
    }
    if (read.bytes > 0 || !source.agentRequest) {
        return read.bytes;
    }
    const AgentRead fetched =
        services_.agent.ReadData(*source.agentRequest, buffer, static_cast<std::uint32_t>(position_));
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

void PlayerConnection::SetStream(const Source& source, std::uint64_t position) {
    position_ = position;
    streamRest_ = Bytes();
    std::unique_lock lock(sourceMutex_);
    const Source previous = std::exchange(source_, source);
    lock.unlock();
    if (previous.agentRequest) {
        services_.agent.OnClose(*previous.agentRequest, AgentClose::Erase);
    }
}

}  // namespace vantrel

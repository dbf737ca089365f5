#include "server/media/live_server.h"

#include <algorithm>

#include "server/util/log.h"

namespace vantrel {
namespace {

// Each player gets one piece a turn, which makes about 800 KB/s at most.
constexpr std::uint32_t kTurnMs = 10;
constexpr int kSendBufferSize = 131072;
// Only a client that goes on asking without reading the answers gets this far.
constexpr std::size_t kMaxUnsent = 65536;

constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nContent-Type: application/octet-stream\r\n\r\n";

constexpr std::string_view kNotImplementedHead =
    "HTTP/1.0 501 Not implemented\r\nContent-Length: 320\r\n\r\n";
constexpr std::string_view kNotImplementedPage =
    R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN"
 "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head><title>Not implemented</title></head>
<body>
<h1>501 Not implemented</h1>
<p>This port serves live channels to a player, and nothing else.</p>
</body>
</html>
)";
static_assert(kNotImplementedPage.size() == 320);

}  // namespace

bool CHttpServer2::Start() {
    if (listener_.Open({.port = kLivePort}) != platform::BindResult::Ok) {
        LogMessage(LOG_ERROR, "Port %d is taken.\n", kLivePort);
        return false;
    }
    if (!loop_.Start([this] { RunPass(); })) {
        listener_.Close();
        return false;
    }
    return true;
}

void CHttpServer2::Stop() {
    loop_.Stop();
    listener_.Close();
    players_.clear();
}

void CHttpServer2::CHttpPlayer::LeaveChannel() {
    if (const RefPtr<CChannel> left = std::exchange(channel, nullptr)) {
        left->RemovePlayer(key);
    }
}

void CHttpServer2::RunPass() {
    if (platform::MillisecondsSince(lastTurn_) >= kTurnMs) {
        lastTurn_ = platform::TickCount();
        players_.remove_if([this](CHttpPlayer& player) { return player.channel && !PushPiece(player); });
    }

    std::vector<platform::PollItem> items;
    std::chrono::milliseconds timeout = std::min(kIdleWait, CloseThoseThatAskedNothing());
    const std::chrono::milliseconds untilTurn(kTurnMs -
                                              std::min(platform::MillisecondsSince(lastTurn_), kTurnMs));
    for (const CHttpPlayer& player : players_) {
        items.push_back({.socket = &player.socket, .wantWrite = !player.unsent.Empty()});
        if (player.channel) {
            timeout = std::min(timeout, untilTurn);
        }
    }
    items.push_back(listener_.Item());
    if (!loop_.Wait(items, timeout)) {
        return;
    }

    auto item = items.begin();
    for (auto player = players_.begin(); player != players_.end(); ++item) {
        player = Serve(*player, *item) ? std::next(player) : players_.erase(player);
    }
    listener_.AcceptReady(items.back(), kMaxPlayers, [this](AcceptedClient client) {
        if (players_.size() < kMaxPlayers) {
            players_.emplace_back().socket = std::move(client.socket);
        }
    });
}

std::chrono::milliseconds CHttpServer2::CloseThoseThatAskedNothing() {
    std::uint32_t untilNext = kAskWithinMs;
    std::erase_if(players_, [&untilNext](const CHttpPlayer& player) {
        if (player.channel) {
            return false;
        }
        const std::uint32_t waited = platform::MillisecondsSince(player.connected);
        if (waited >= kAskWithinMs) {
            return true;
        }
        untilNext = std::min(untilNext, kAskWithinMs - waited);
        return false;
    });
    return std::chrono::milliseconds(untilNext);
}

bool CHttpServer2::Serve(CHttpPlayer& player, const platform::PollItem& ready) {
    if (ready.writable) {
        const std::size_t waiting = player.unsent.Size();
        if (!player.unsent.Flush(player.socket)) {
            return false;
        }
        if (player.unsent.Size() < waiting) {
            player.lastTaken = platform::TickCount();
        }
    }
    if (!ready.readable) {
        return true;
    }
    std::array<std::byte, kMaxLiveRequest> buffer;
    const platform::Transfer transfer = player.socket.Receive(buffer);
    if (!transfer.Ok()) {
        return !transfer.Ended();
    }
    const LiveRequest request = player.requests.Feed(AsText(std::span(buffer).first(transfer.count)));
    if (request.channel && !Play(player, *request.channel)) {
        return false;
    }
    if (request.options &&
        !player.unsent.Send(player.socket, AsBytes(kNotImplementedHead), AsBytes(kNotImplementedPage))) {
        return false;
    }
    return player.unsent.Size() <= kMaxUnsent;
}

// A player that asks again changes its channel within the reply that it is reading.
bool CHttpServer2::Play(CHttpPlayer& player, const InfoHash& hash) {
    const bool hasHead = static_cast<bool>(player.channel);
    player.LeaveChannel();
    player.channel = channels_.OpenChannel(hash, player.key);
    if (!player.channel) {
        return false;
    }
    player.socket.SetSendBufferSize(kSendBufferSize);
    return hasHead || player.unsent.Send(player.socket, AsBytes(kStreamHead));
}

bool CHttpServer2::PushPiece(CHttpPlayer& player) {
    if (channels_.FindChannel(player.channel->Hash()) != player.channel) {
        return false;
    }
    if (!player.unsent.Empty()) {
        return platform::MillisecondsSince(player.lastTaken) < kTakeWithinMs;
    }
    player.lastTaken = platform::TickCount();
    const std::optional<LivePiece> piece = player.channel->TakeNextPiece(player.key);
    return !piece || player.unsent.Send(player.socket, piece->data);
}

CHttpServer2& GetHttpServer2() {
    static CHttpServer2 server(GetChannelMgr());
    return server;
}

}  // namespace vantrel

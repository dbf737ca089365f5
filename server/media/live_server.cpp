#include "server/media/live_server.h"

#include <algorithm>
#include <map>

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

bool CHttpServer2::CHttpPlayer::Send(ByteSpan head, ByteSpan body) {
    const std::optional<std::size_t> sent = unsent.Send(socket, head, body);
    taken += sent.value_or(0);
    return sent.has_value();
}

bool CHttpServer2::CHttpPlayer::Flush() {
    const std::size_t waiting = unsent.Size();
    if (!unsent.Flush(socket)) {
        return false;
    }
    if (unsent.Size() < waiting) {
        taken += waiting - unsent.Size();
        lastTaken = platform::TickCount();
    }
    return true;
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
    listener_.AcceptReady(items.back(), kMaxPlayers,
                          [this](AcceptedClient client) { Take(std::move(client)); });
}

// The loop's one thread chooses who gives way and places the newcomer, so nothing comes between.
void CHttpServer2::Take(AcceptedClient client) {
    if (players_.size() >= kMaxPlayers) {
        const auto leaving = GivingWayTo(client.remote.address);
        if (leaving == players_.end()) {
            return;
        }
        players_.erase(leaving);
    }
    CHttpPlayer& player = players_.emplace_back();
    player.socket = std::move(client.socket);
    player.address = client.remote.address;
}

// Of the address that holds the most places, the player that has taken the least of its stream gives
// way, the first to come among equals: one that does not read, or asked for a channel that nobody
// feeds, goes before one that plays. Counting bytes rather than time since the last read also covers
// the one that takes a little now and then, which a stall never catches.
std::list<CHttpServer2::CHttpPlayer>::iterator CHttpServer2::GivingWayTo(Ipv4Address address) {
    std::map<Ipv4Address, std::size_t> held;
    for (const CHttpPlayer& player : players_) {
        ++held[player.address];
    }
    const std::size_t newcomers = held[address] + 1;
    const auto largest = std::ranges::max_element(held, {}, [](const auto& holder) { return holder.second; });
    if (largest->second <= newcomers) {
        return players_.end();
    }
    auto leaving = players_.end();
    for (auto player = players_.begin(); player != players_.end(); ++player) {
        if (player->address == largest->first &&
            (leaving == players_.end() || player->taken < leaving->taken)) {
            leaving = player;
        }
    }
    return leaving;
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
    if (ready.writable && !player.Flush()) {
        return false;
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
    if (request.options && !player.Send(AsBytes(kNotImplementedHead), AsBytes(kNotImplementedPage))) {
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
    return hasHead || player.Send(AsBytes(kStreamHead));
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
    return !piece || player.Send(piece->data);
}

CHttpServer2& GetHttpServer2() {
    static CHttpServer2 server(GetChannelMgr());
    return server;
}

}  // namespace vantrel

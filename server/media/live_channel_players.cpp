// How the players of a channel move through its window.
#include <thread>

#include "server/media/live_channel.h"
#include "server/util/log.h"

namespace vantrel {

void CChannel::AddPlayer(PlayerKey player) {
    const std::lock_guard lock(mutex_);
    players_[player] = {.generation = window_.GetGeneration()};
}

void CChannel::RemovePlayer(PlayerKey player) {
    const std::lock_guard lock(mutex_);
    players_.erase(player);
}

bool CChannel::HasPlayers() const {
    const std::lock_guard lock(mutex_);
    return !players_.empty();
}

CChannel::CVantrel* CChannel::FindCursor(PlayerKey player) {
    const auto found = players_.find(player);
    if (found == players_.end()) {
        return nullptr;
    }
    // A number means nothing in another generation. Were that noticed only on catching up, the player
    // would get part of the new stream and then all of it again.
    CVantrel& cursor = found->second;
    if (cursor.generation != window_.GetGeneration()) {
        cursor = {window_.GetWindowStart(), window_.GetGeneration()};
    }
    return &cursor;
}

std::optional<LivePiece> CChannel::TakeNextPiece(PlayerKey player) {
    const std::lock_guard lock(mutex_);
    CVantrel* cursor = FindCursor(player);
    if (cursor == nullptr) {
        return std::nullopt;
    }
    const PieceNumber start = window_.GetWindowStart();
    const PieceNumber firstAwaited = start + kLiveMargin;
    PieceNumber& next = cursor->next;
    if (next < start) {
        next = next == 0 ? firstAwaited : start + 1;
    }
    while (next < firstAwaited && window_.ReadPiece(next) == nullptr) {
        ++next;
    }

    const LivePiece* piece = window_.ReadPiece(next);
    if (piece == nullptr || (next >= firstAwaited && next >= window_.GetNewestPiece())) {
        return std::nullopt;
    }
    ++next;
    return *piece;
}

bool CChannel::SendNextPiece(PlayerKey player, ByteBuffer& out, std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    CVantrel* cursor = FindCursor(player);
    if (cursor == nullptr) {
        return false;
    }
    const PieceNumber start = window_.GetWindowStart();
    const PieceNumber number = cursor->next = std::max(cursor->next, start);
    out.AppendU32(static_cast<std::uint32_t>(number));

    if (const LivePiece* piece = window_.ReadPiece(number)) {
        LogMessage(LOG_TRACE, "22222222Send Piece Success! Index(%d) Start Index(%d)\n", number, start);
        out.Append(piece->data);
        ++cursor->next;
        return true;
    }
    if (number < start + kLiveMargin) {
        LogMessage(LOG_TRACE, "11111111Send Index(%d) < Valid Index(%d).Start Index(%d)\n", number,
                   start + kLiveMargin, start);
        ++cursor->next;
        pause /= 4;
    } else {
        LogMessage(LOG_TRACE, "3333333NO Piece! Index(%d) Start Index(%d)\n", number, start);
    }
    lock.unlock();
    std::this_thread::sleep_for(pause);
    return false;
}

}  // namespace vantrel

#include "server/media/live_window.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr PieceNumber kFillingDistance = 500;

std::size_t SlotOf(PieceNumber number) {
    return static_cast<std::size_t>(number % LIVE_WINDOW_PIECES);
}

std::byte MaskOf(PieceNumber number) {
    return std::byte{0x80} >> (SlotOf(number) % 8);
}

}  // namespace

bool LiveBitmap::Test(PieceNumber number) const {
    return (bytes[SlotOf(number) / 8] & MaskOf(number)) != std::byte{0};
}

void LiveBitmap::Set(PieceNumber number, bool value) {
    std::byte& byte = bytes[SlotOf(number) / 8];
    byte = value ? byte | MaskOf(number) : byte & ~MaskOf(number);
}

bool LiveWindow::IsFilling() const {
    return own_.newest != kNoPiece && End() - own_.newest < kFillingDistance;
}

const LivePiece* LiveWindow::ReadPiece(PieceNumber number) const {
    return Contains(number) && own_.map.Test(number) ? &store_[SlotOf(number)] : nullptr;
}

bool LiveWindow::WritePiece(PieceNumber number, const LivePiece& piece) {
    if (!Contains(number) || own_.map.Test(number)) {
        return false;
    }
    if (!store_) {
        store_ = std::make_unique_for_overwrite<LivePiece[]>(LIVE_WINDOW_PIECES);
    }
    store_[SlotOf(number)] = piece;
    own_.map.Set(number, true);
    own_.newest = std::max(own_.newest, number);
    return true;
}

void LiveWindow::Reset(PieceNumber start, std::int32_t generation) {
    own_ = {.start = start, .newest = kNoPiece, .generation = generation};
    requested_ = {};
}

bool LiveWindow::Follow(PieceNumber start) {
    if (start <= own_.start) {
        return false;
    }
    // The piece at the new start goes too, as it does at the peers.
    ClearThrough(start);
    own_.start = start;
    if (own_.newest <= start) {
        own_.newest = kNoPiece;
    }
    return true;
}

void LiveWindow::MakeRoomFor(PieceNumber number) {
    if (number > End()) {
        ClearThrough(number - LIVE_WINDOW_PIECES);
        own_.start = number - LIVE_WINDOW_PIECES + 1;
    }
}

std::optional<PieceNumber> LiveWindow::PickRequest(const LiveBitmapAnnounce& peer) {
    if (peer.generation < own_.generation || peer.newest < own_.newest) {
        return std::nullopt;
    }
    const PieceNumber first = std::max(own_.start + kLiveMargin, peer.start);
    for (PieceNumber number = first; number < peer.newest && number <= End(); ++number) {
        if (peer.map.Test(number) && !own_.map.Test(number) && !requested_.Test(number)) {
            requested_.Set(number, true);
            return number;
        }
    }
    return std::nullopt;
}

void LiveWindow::SetRequested(PieceNumber number, bool requested) {
    if (Contains(number)) {
        requested_.Set(number, requested);
    }
}

void LiveWindow::ClearThrough(PieceNumber last) {
    for (PieceNumber number = own_.start; number <= std::min(last, End()); ++number) {
        own_.map.Set(number, false);
        requested_.Set(number, false);
    }
}

}  // namespace vantrel

// The pieces of a live channel that are in memory: the 1200 numbers from the window's start on, each
// in the slot of its number modulo 1200. It has no lock; its channel's lock guards it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "common/sha1.h"

namespace vantrel {

using PieceNumber = std::int32_t;
inline constexpr PieceNumber kNoPiece = -1;

inline constexpr PieceNumber LIVE_WINDOW_PIECES = 1200;
// The first pieces of a window are about to leave it, and are neither fetched nor waited for.
inline constexpr PieceNumber kLiveMargin = 200;
inline constexpr std::size_t kLivePieceSize = 8084;

struct LivePiece {
    Sha1Digest digest;
    std::array<std::byte, kLivePieceSize> data;
};

// One bit a slot, the most significant first. Numbers are never negative.
struct LiveBitmap {
    std::array<std::byte, LIVE_WINDOW_PIECES / 8> bytes{};

    bool Test(PieceNumber number) const;
    void Set(PieceNumber number, bool value);
};

// What one side tells the other of its window.
struct LiveBitmapAnnounce {
    PieceNumber start = kNoPiece;
    PieceNumber newest = kNoPiece;
    std::int32_t generation = -1;
    LiveBitmap map;
};

// Whether slots and margins can be counted from there without overflow.
constexpr bool IsUsableWindowStart(PieceNumber start) {
    return start >= 0 && start <= std::numeric_limits<PieceNumber>::max() - LIVE_WINDOW_PIECES - kLiveMargin;
}

class LiveWindow {
public:
    const LiveBitmapAnnounce& Announce() const { return own_; }
    PieceNumber GetWindowStart() const { return own_.start; }
    PieceNumber GetNewestPiece() const { return own_.newest; }
    std::int32_t GetGeneration() const { return own_.generation; }
    // The newest piece lies in the last 500 numbers.
    bool IsFilling() const;

    // Null unless the piece is present. The pointer lasts until the window changes.
    const LivePiece* ReadPiece(PieceNumber number) const;
    // False when the number is outside the window or present already.
    bool WritePiece(PieceNumber number, const LivePiece& piece);

    // These two take a usable start. The first empties the window; the second moves it forward as a
    // peer has, and is false when there is nowhere to move.
    void Reset(PieceNumber start, std::int32_t generation);
    bool Follow(PieceNumber start);
    // Moves forward just far enough to hold `number`.
    void MakeRoomFor(PieceNumber number);

    // The first piece that the peer offers and that is neither here nor asked for; it then counts as
    // asked for. The peer's newest piece is not one of them.
    std::optional<PieceNumber> PickRequest(const LiveBitmapAnnounce& peer);
    void SetRequested(PieceNumber number, bool requested);

private:
    PieceNumber End() const { return own_.start + LIVE_WINDOW_PIECES - 1; }
    bool Contains(PieceNumber number) const { return number >= own_.start && number <= End(); }
    // Frees the slots from the start up to and including `last`.
    void ClearThrough(PieceNumber last);

    LiveBitmapAnnounce own_{.start = 0, .newest = 0, .generation = 0};
    LiveBitmap requested_;
    // Made with the first piece, so that a channel which nobody feeds costs next to nothing.
    std::unique_ptr<LivePiece[]> store_;
};

}  // namespace vantrel

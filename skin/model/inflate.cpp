/*
 * Expands a raw deflate stream from one span into another in a single pass. Inflater::Run takes
 * the blocks in turn: a stored block is copied as it stands, and the others go through Expand with
 * either the fixed codes or the pair read from the block's head. The BitReader is shared by all
 * blocks, because a block may begin in the middle of a byte. Matches copy from the output already
 * written, so no separate window is kept. Whatever is wrong with the stream surfaces as a
 * BadStream, which Run turns into an incomplete result.
 */
#include "skin/model/inflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vantrel::skin {
namespace {

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLiteralSymbols = 286;
constexpr unsigned kDistanceSymbols = 30;
// The lengths of the code length code arrive in this order, not by symbol, so that a block can
// leave out the tail of the list; symbols left out keep length zero and get no code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

enum BlockType : unsigned { kStored, kFixedCodes, kDynamicCodes };
enum RepeatSymbol : unsigned { kRepeatLast = 16, kFewZeros, kManyZeros };

// Ends the decoding; never leaves this file.
struct BadStream {};

void Require(bool condition) {
    if (!condition) {
        throw BadStream{};
    }
}

// position_ counts bits from the start of the span and stays within eight times its size, since
// both ways of moving it check first.
class BitReader {
public:
    explicit BitReader(ByteSpan bytes) : bytes_(bytes) {}

    unsigned Bit() {
        Require(position_ / 8 < bytes_.size());
        const unsigned bit = (std::to_integer<unsigned>(bytes_[position_ / 8]) >> (position_ % 8)) & 1;
        ++position_;
        return bit;
    }

    // Least significant bit first.
    unsigned Bits(unsigned count) {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value |= Bit() << i;
        }
        return value;
    }

    // Drops the rest of the present byte first.
    ByteSpan Bytes(size_t count) {
        // Consumed() rounds up, which is what drops the started byte: at bit 13 the copy starts at
        // byte 2.
        const size_t start = Consumed();
        // start is at most the size, so the subtraction cannot wrap; start + count could, with a
        // large count.
        Require(count <= bytes_.size() - start);
        position_ = (start + count) * 8;
        return bytes_.subspan(start, count);
    }

    size_t Consumed() const { return (position_ + 7) / 8; }

private:
    ByteSpan bytes_;
    size_t position_ = 0;
};

// A canonical Huffman code, given by the code length of each symbol.
class HuffmanCode {
public:
    explicit HuffmanCode(std::span<const std::uint8_t> lengths) {
        // Sorting by length and then by symbol gives the order of a canonical code, so the codes
        // themselves need not be stored. Symbols of length zero do not occur in the stream and are
        // passed over.
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
            for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
                if (lengths[symbol] == bits) {
                    symbols_.push_back(static_cast<std::uint16_t>(symbol));
                    ++counts_[bits];
                }
            }
            // The number of codes still free at this length: each free prefix splits in two, and
            // the symbols of this length take their share. Lengths 1, 2, 2 give 2 - 1 = 1 and then
            // 2 - 2 = 0, a complete code. Below zero, more symbols claim codes than exist.
            unused_ = 2 * unused_ - static_cast<int>(counts_[bits]);
            Require(unused_ >= 0);
        }
    }

    bool IsComplete() const { return unused_ == 0; }
    // A block without matches needs no distance code, and one that has a single distance gives it one bit.
    bool IsValidForDistances() const {
        return IsComplete() || symbols_.empty() || (symbols_.size() == 1 && counts_[1] == 1);
    }

    // Reads a code from its most significant bit, unlike Bits(), and stops at the first length
    // where the rank falls among that length's codes. With lengths 1, 2, 2 the bits 1, 0 give rank
    // 1, which is not below counts_[1] = 1; it becomes 0 with one shorter code, the next bit keeps
    // it at 0, and the result is symbols_[0 + 1], symbol 1.
    unsigned Decode(BitReader& in) const {
        unsigned rank = 0;  // among the codes that are at least as long as the bits read
        unsigned shorter = 0;
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
            rank = 2 * rank + in.Bit();
            if (rank < counts_[bits]) {
                return symbols_[shorter + rank];
            }
            rank -= counts_[bits];
            shorter += counts_[bits];
        }
        // Reached when the bits match no symbol, which an incomplete or empty distance code
        // allows.
        throw BadStream{};
    }

private:
    std::array<unsigned, kMaxCodeBits + 1> counts_{};
    std::vector<std::uint16_t> symbols_;  // in the order of their codes
    int unused_ = 1;
};

struct BlockCodes {
    HuffmanCode literals;
    HuffmanCode distances;
};

// Built at the first block that needs them and then kept. Literal symbols 286 and 287 are there to
// make the code complete; ReadMatchLength refuses them. Two of the 32 five-bit distance patterns
// have no symbol, so Decode fails on them.
const BlockCodes& FixedCodes() {
    static const BlockCodes codes = [] {
        std::vector<std::uint8_t> literals(144, 8);
        literals.resize(256, 9);
        literals.resize(280, 7);
        literals.resize(288, 8);
        return BlockCodes{HuffmanCode(literals), HuffmanCode(std::vector<std::uint8_t>(kDistanceSymbols, 5))};
    }();
    return codes;
}

std::vector<std::uint8_t> ReadCodeLengths(BitReader& in, size_t count) {
    std::array<std::uint8_t, kCodeLengthOrder.size()> ownLengths{};
    // Between 4 and 19, so the index below stays inside kCodeLengthOrder.
    const unsigned given = in.Bits(4) + 4;
    for (unsigned i = 0; i < given; ++i) {
        ownLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.Bits(3));
    }
    const HuffmanCode code(ownLengths);
    Require(code.IsComplete());

    std::vector<std::uint8_t> lengths;
    // The lengths of both codes form one list, and a repeat may run from the literals into the
    // distances. They therefore have to be read together and split afterwards.
    while (lengths.size() < count) {
        const unsigned symbol = code.Decode(in);
        if (symbol < kRepeatLast) {
            lengths.push_back(static_cast<std::uint8_t>(symbol));
        } else if (symbol == kRepeatLast) {
            // A repeat at the very start has nothing to repeat.
            Require(!lengths.empty());
            const std::uint8_t last = lengths.back();
            lengths.resize(lengths.size() + 3 + in.Bits(2), last);
        } else {
            // The added lengths are zero: 3 to 10 of them for kFewZeros, 11 to 138 for kManyZeros.
            lengths.resize(lengths.size() + (symbol == kFewZeros ? 3 + in.Bits(3) : 11 + in.Bits(7)));
        }
    }
    // A repeat in the last step can overshoot the count, which makes the stream invalid.
    Require(lengths.size() == count);
    return lengths;
}

BlockCodes ReadDynamicCodes(BitReader& in) {
    const unsigned literalCount = in.Bits(5) + kFirstLengthSymbol;
    const unsigned distanceCount = in.Bits(5) + 1;
    // Five bits could state up to 288 literals and 32 distances, more than there are symbols with
    // a meaning.
    Require(literalCount <= kLiteralSymbols && distanceCount <= kDistanceSymbols);
    const auto lengths = ReadCodeLengths(in, literalCount + distanceCount);
    BlockCodes codes{HuffmanCode(std::span(lengths).first(literalCount)),
                     HuffmanCode(std::span(lengths).last(distanceCount))};
    Require(codes.literals.IsComplete() && codes.distances.IsValidForDistances());
    return codes;
}

// Lengths and distances are coded alike: the first two groups of indices stand for themselves, and each
// later group has one extra bit more than the one before.
unsigned ReadRanged(BitReader& in, unsigned index, unsigned groupSize) {
    if (index < 2 * groupSize) {
        return index;
    }
    // Length symbol 265 has index 8 in groups of 4: one extra bit and (4 + 0) << 1 = 8, so 8 or 9,
    // and with the shortest length added 11 or 12. The greatest distance index, 29 in groups of 2,
    // has 13 extra bits and reaches 24576 + 8191 = 32767, to which Expand adds 1.
    const unsigned extraBits = index / groupSize - 1;
    return ((groupSize + index % groupSize) << extraBits) + in.Bits(extraBits);
}

unsigned ReadMatchLength(BitReader& in, unsigned symbol) {
    constexpr unsigned kShortest = 3;
    constexpr unsigned kLongest = 258;
    Require(symbol < kLiteralSymbols);
    // The last symbol breaks the pattern: it means 258 and has no extra bits, where ReadRanged
    // would read six and start at 259.
    return symbol == kLiteralSymbols - 1 ? kLongest
                                         : kShortest + ReadRanged(in, symbol - kFirstLengthSymbol, 4);
}

class Inflater {
public:
    Inflater(ByteSpan input, MutableByteSpan output) : in_(input), out_(output) {}

    InflateResult Run() {
        bool complete = false;
        try {
            while (!complete) {
                const bool last = in_.Bit() != 0;
                ReadBlock(in_.Bits(2));
                // Set after the block has been read, so a failure inside the last block does not
                // pass for a complete stream.
                complete = last;
            }
        } catch (const BadStream&) {
            complete = false;
        }
        // The last byte counts as consumed even if some of its bits were not needed, so whatever
        // follows the stream starts at that offset. After a failure, produced_ still tells how
        // much was written.
        return {complete, in_.Consumed(), produced_};
    }

private:
    void ReadBlock(unsigned type) {
        switch (type) {
            case kStored:
                return CopyStored();
            case kFixedCodes:
                return Expand(FixedCodes());
            case kDynamicCodes:
                return Expand(ReadDynamicCodes(in_));
            default:
                throw BadStream{};
        }
    }

    void CopyStored() {
        // The length and its complement start at a byte boundary. 05 00 FA FF is a length of 5,
        // since 0x0005 ^ 0xFFFA is 0xFFFF.
        BitReader head(in_.Bytes(4));
        const unsigned length = head.Bits(16);
        Require((length ^ head.Bits(16)) == 0xFFFF && length <= out_.size() - produced_);
        std::ranges::copy(in_.Bytes(length), out_.subspan(produced_).begin());
        produced_ += length;
    }

    void Expand(const BlockCodes& codes) {
        for (unsigned symbol = 0; (symbol = codes.literals.Decode(in_)) != kEndOfBlock;) {
            if (symbol < kEndOfBlock) {
                Put(static_cast<std::byte>(symbol));
                continue;
            }
            const unsigned length = ReadMatchLength(in_, symbol);
            // The stream holds the length symbol, its extra bits, the distance symbol and its
            // extra bits, so these two statements must keep their order.
            const size_t distance = 1 + ReadRanged(in_, codes.distances.Decode(in_), 2);
            // A match may not reach back before the first byte of the output.
            Require(distance <= produced_);
            // Byte by byte, because a match may overlap what it writes: distance 1 and length 5
            // repeat the last byte five times. A block copy would read bytes that are not there
            // yet.
            for (unsigned i = 0; i < length; ++i) {
                Put(out_[produced_ - distance]);
            }
        }
    }

    void Put(std::byte byte) {
        // A full output is an error, not a cut: the result is then incomplete.
        Require(produced_ < out_.size());
        out_[produced_++] = byte;
    }

    BitReader in_;
    MutableByteSpan out_;
    size_t produced_ = 0;
};

}  // namespace

InflateResult Inflate(ByteSpan input, MutableByteSpan output) {
    return Inflater(input, output).Run();
}

}  // namespace vantrel::skin

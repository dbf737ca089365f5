#include "common/md5.h"

#include <bit>
#include <cmath>

#include "common/text.h"
#include "common/wire.h"

namespace vantrel {
namespace {

constexpr std::size_t kBlockSize = 64;
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

using State = std::array<std::uint32_t, 4>;

const std::array<std::uint32_t, 64>& SineTable() {
    static const auto table = [] {
        std::array<std::uint32_t, 64> values{};
        for (std::size_t index = 0; index < values.size(); ++index) {
            values[index] = static_cast<std::uint32_t>(std::abs(std::sin(index + 1.0)) * 4294967296.0);
        }
        return values;
    }();
    return table;
}

void ProcessBlock(State& state, WireReader& in) {
    std::array<std::uint32_t, 16> words{};
    for (std::uint32_t& word : words) {
        word = in.U32Le();
    }
    auto [a, b, c, d] = state;
    for (std::size_t step = 0; step < 64; ++step) {
        const std::size_t round = step / 16;
        const std::array mixes{(b & c) | (~b & d), (d & b) | (~d & c), b ^ c ^ d, c ^ (b | ~d)};
        const std::array picks{step, 5 * step + 1, 3 * step + 5, 7 * step};
        const std::uint32_t sum = a + mixes[round] + SineTable()[step] + words[picks[round] % 16];
        a = std::exchange(d, std::exchange(c, b));
        b += std::rotl(sum, kShifts[round][step % 4]);
    }
    state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
}

}  // namespace

std::string CMD5Checksum::GetMD5(std::string_view bytes) {
    ByteBuffer padded;
    padded.AppendText(bytes).AppendU8(0x80);
    padded.AppendZeros((2 * kBlockSize - 8 - padded.Size() % kBlockSize) % kBlockSize);
    padded.AppendU64Le(std::uint64_t{bytes.size()} * 8);

    State state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    for (WireReader in(padded.View()); !in.AtEnd();) {
        ProcessBlock(state, in);
    }
    ByteBuffer digest;
    for (const std::uint32_t word : state) {
        digest.AppendU32Le(word);
    }
    return ToLower(ToHex(digest.View()));
}

}  // namespace vantrel

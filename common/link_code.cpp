#include "common/link_code.h"

#include <algorithm>
#include <bit>

#include "common/text.h"
#include "common/wire.h"

namespace vantrel {
namespace {

constexpr std::array kRotations{7, 13, 19, 25};
constexpr std::uint32_t kMask = 0x3C96C35A;  // the bytes 5A C3 96 3C

constexpr std::size_t kAddressField = 30;

// How many of the rotations the five words cycle through.
std::size_t PeriodOf(std::uint32_t plainFirstWord) {
    return (plainFirstWord >> 16) % kRotations.size() + 1;
}

template <typename Transform>
InfoHash MapWords(const InfoHash& hash, Transform transform) {
    WireReader in(hash.bytes);
    ByteBuffer out(InfoHash::kSize);
    for (std::size_t index = 0; !in.AtEnd(); ++index) {
        out.AppendU32Le(transform(in.U32Le(), index));
    }
    return WireReader(out.View()).Hash();
}

// Moves a character on through the alphabet by a step that depends on its place. The alphabet has
// neither '|' nor '/', which delimit a link's fields; what is not in it counts as '_'.
char MapAddressChar(char c, std::size_t position) {
    constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.:-_~";
    const std::size_t index = kAlphabet.find(ToUpper(c));
    return kAlphabet[((index == kNotFound ? kAlphabet.find('_') : index) + 7 * position + 11) %
                     kAlphabet.size()];
}

}  // namespace

InfoHash ScrambleLinkHash(const InfoHash& hash) {
    const std::size_t period = PeriodOf(WireReader(hash.bytes).U32Le());
    return MapWords(hash, [&](std::uint32_t word, std::size_t index) {
        return std::rotr(word, kRotations[index % period]) ^ kMask;
    });
}

InfoHash UnscrambleLinkHash(const InfoHash& scrambled) {
    const std::size_t period =
        PeriodOf(std::rotl(WireReader(scrambled.bytes).U32Le() ^ kMask, kRotations[0]));
    return MapWords(scrambled, [&](std::uint32_t word, std::size_t index) {
        return std::rotl(word ^ kMask, kRotations[index % period]);
    });
}

std::string MakeLinkCode(const InfoHash& hash, std::string_view address) {
    if (address.size() >= kAddressField || std::ranges::count(address, '.') < 2 || !Contains(address, ":")) {
        return {};
    }
    std::string code = HashToHex(hash);
    for (std::size_t position = 0; position < kAddressField; ++position) {
        code += MapAddressChar(position < address.size() ? address[position] : '~', position);
    }
    return code;
}

}  // namespace vantrel

#include "netlib/links/rezo.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/random.h"

namespace vantrel::netlib {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::size_t kPassCountIndex = 20;
constexpr int kMostPasses = 8;
constexpr int kFewestPasses = 3;
constexpr int kPassesForLowDraw = 5;

constexpr std::array<std::size_t, 8> kSegmentLengths{2, 3, 5, 7, 11, 13, 17, 19};
constexpr std::size_t kSegmentMoveBound = 6;
constexpr std::array<int, 3> kFinalOffsets{1, 4, 2};

// The key step only lowers Base64's characters, so it never produces a counterpart itself.
constexpr std::string_view kForbidden = "/\\|";
constexpr std::string_view kCounterparts = "{}~";

enum Direction { kEncode = 1, kDecode = -1 };

std::string ToBase64(std::string_view bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char byte : bytes) {
        bits = bits << 8 | static_cast<unsigned char>(byte);
        for (bitCount += 8; bitCount >= 6; bitCount -= 6) {
            text += kBase64Alphabet[bits >> (bitCount - 6) & 63];
        }
    }
    if (bitCount > 0) {
        text += kBase64Alphabet[bits << (6 - bitCount) & 63];
    }
    text.append((4 - text.size() % 4) % 4, '=');
    return text;
}

// Stops at the padding, or at any other character outside the alphabet.
std::string FromBase64(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : text.substr(0, text.find_first_not_of(kBase64Alphabet))) {
        bits = bits << 6 | static_cast<std::uint32_t>(kBase64Alphabet.find(c));
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount);
        }
    }
    return bytes;
}

void Move(char& c, int distance) {
    c = static_cast<char>(c + distance);
}

void ShufflePass(std::string& text, int pass, Direction direction) {
    const int sign = pass % 2 == 1 ? direction : -direction;
    auto turn = static_cast<std::size_t>(pass);
    for (std::size_t start = 0; start < text.size(); ++turn) {
        const std::size_t length =
            std::min(kSegmentLengths[turn % kSegmentLengths.size()], text.size() - start);
        char* const segment = text.data() + start;
        std::reverse(segment, segment + length);
        for (std::size_t i = 0; i < length; ++i) {
            Move(segment[i], sign * static_cast<int>(length % kSegmentMoveBound));
        }
        start += length;
    }
}

void ApplyFinalOffsets(std::string& text, Direction direction) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        Move(text[i], (i % 2 == 0 ? direction : -direction) * kFinalOffsets[i % kFinalOffsets.size()]);
    }
}

// Only the bytes 246 to 255, which lower a character by 10 to 1, keep all of Base64 printable. The
// default key is made of them; the bytes of any other key are folded into that range.
void ApplyKey(std::string& text, std::string_view key, Direction direction) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int keyByte = static_cast<unsigned char>(key[i % key.size()]);
        Move(text[i], direction * (246 + (keyByte + 4) % 10));
    }
}

void Substitute(std::string& text, std::string_view from, std::string_view to) {
    for (char& c : text) {
        if (const std::size_t index = from.find(c); index != std::string_view::npos) {
            c = to[index];
        }
    }
}

int DrawPassCount() {
    const auto draw = static_cast<int>(RandomBetween(0, kMostPasses));
    return draw < kFewestPasses ? kPassesForLowDraw : draw;
}

}  // namespace

std::string EncodeRezo(std::string_view text, std::string_view key) {
    std::string inner = ToBase64(text);
    if (inner.size() < kPassCountIndex) {
        return {};
    }
    const int passes = DrawPassCount();
    for (int pass = 1; pass <= passes; ++pass) {
        ShufflePass(inner, pass, kEncode);
    }
    ApplyFinalOffsets(inner, kEncode);
    inner.insert(kPassCountIndex, 1, static_cast<char>('0' + passes));

    std::string body = ToBase64(inner);
    ApplyKey(body, key, kEncode);
    Substitute(body, kForbidden, kCounterparts);
    return body;
}

std::optional<std::string> DecodeRezo(std::string_view body, std::string_view key) {
    std::string outer(body);
    Substitute(outer, kCounterparts, kForbidden);
    ApplyKey(outer, key, kDecode);

    std::string inner = FromBase64(outer);
    if (inner.size() <= kPassCountIndex || inner[kPassCountIndex] < '0' || inner[kPassCountIndex] > '9') {
        return std::nullopt;
    }
    const int passes = inner[kPassCountIndex] - '0';
    inner.erase(kPassCountIndex, 1);
    ApplyFinalOffsets(inner, kDecode);
    for (int pass = passes; pass >= 1; --pass) {
        ShufflePass(inner, pass, kDecode);
    }
    return FromBase64(inner);
}

}  // namespace vantrel::netlib

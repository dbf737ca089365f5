/*
 * Checks the inflater on hand-made streams and the gzip decoder on one small file. Most streams
 * are spelled as bits, which Stream packs and Dynamic prefixes with a ready-made block header, so
 * that each case departs from a valid stream in one place. The decoder test then varies only the
 * output capacity.
 */
#include "skin/model/gzip_decoder.h"

#include <gtest/gtest.h>

#include "skin/model/inflate.h"
#include "tests/unit/support/support.h"

namespace vantrel::skin {
namespace {

using test::Hex;

// Packs a deflate stream that is written out as its bits, in the order in which they are read.
Bytes Stream(std::string_view bits) {
    Bytes bytes;
    size_t count = 0;
    for (const char bit : bits) {
        if (bit != ' ') {
            bytes.resize(count / 8 + 1);
            // Deflate fills each byte from its lowest bit: "1 10 10010" becomes 0x4B.
            bytes.back() |= static_cast<std::byte>((bit - '0') << (count++ % 8));
        }
    }
    return bytes;
}

// The last block, dynamic. Its literal code is 0 for "a", 10 for the end and 11 for a match of length 3.
// Its two distance codes have the given lengths, in this code: 00 for 0, 01 for 1, 10 for 2.
std::string Dynamic(std::string_view distanceLengths, std::string_view data) {
    // The header announces 258 literal and length codes, 2 distance codes and 18 code-length
    // codes, numbers being sent lowest bit first. The last line before the distance lengths skips
    // 97 zeros, gives "a" length 1, skips 138 + 20 zeros, then gives symbols 256 and 257 length 2.
    // Changing one run shifts every later symbol.
    return "1 01 10000 10000 0111"
           "000 000 010 010 000 000 000 000 000 000 000 000 000 000 000 010 000 010"
           "11 0110101  01  11 1111111  11 1001000  10  10" +
           std::string(distanceLengths) + std::string(data);
}

// A distance code may be incomplete only as a single code of one bit, or be absent when no match
// needs it. Symbols 286 and 30 have fixed codes but no meaning, so they are refused.
TEST(Inflate, AcceptsExactlyTheStreamsThatTheFormatAllows) {
    const std::string fixedA = "1 10 10010001";
    const struct {
        const char* name;
        Bytes stream;
        std::optional<std::string> output;
    } cases[] = {
        {"empty stored block", Hex("01 0000 FFFF"), ""},
        {"stored length without its complement", Hex("01 0100 FFFF 61"), {}},
        {"stored block past the input", Hex("01 0200 FDFF 61"), {}},
        {"stored block past the output", Hex("01 0900 F6FF 616161616161616161"), {}},
        {"reserved block type", Stream("1 11"), {}},
        {"overlapping match", Stream(fixedA + "0000001 00000 0000000"), "aaaa"},
        {"match before the first byte", Stream(fixedA + "0000001 00001 0000000"), {}},
        {"match past the output", Stream(fixedA + "11000101 00000 0000000"), {}},
        {"length symbol 286", Stream(fixedA + "11000110 00000 0000000"), {}},
        {"distance symbol 30", Stream(fixedA + "0000001 11110 0000000"), {}},
        {"no end of block", Stream(fixedA), {}},
        {"complete distance code", Stream(Dynamic("01 01", "0 11 0 10")), "aaaa"},
        {"single distance code of one bit", Stream(Dynamic("01 00", "0 11 0 10")), "aaaa"},
        {"the unused half of that code", Stream(Dynamic("01 00", "0 11 1 10 0000000000000000")), {}},
        {"no distance code", Stream(Dynamic("00 00", "0 0 10")), "aa"},
        {"single distance code of two bits", Stream(Dynamic("10 00", "0 10")), {}},
        {"incomplete distance code", Stream(Dynamic("01 10", "0 10")), {}},
        {"repeat past the last length", Stream(Dynamic("11 0000000", "0 10")), {}},
    };
    for (const auto& [name, stream, output] : cases) {
        // Eight bytes of room make the stored block of nine and the match of 258 overrun.
        Bytes block(8);
        const InflateResult result = Inflate(stream, block);
        block.resize(result.produced);
        // An incomplete result counts as no output, even if some bytes were already written.
        EXPECT_EQ(result.complete ? std::optional(std::string(AsText(block))) : std::nullopt, output) << name;
    }
}

TEST(GzipDecoder, TellsTheTwoKindsOfSmallCapacityApart) {
    const Bytes file = Hex("1F8B08 4B4CA43D0000647A70AF64000000");  // a hundred times "a"
    const auto decode = [&](size_t capacity) {
        Bytes output(capacity);
        return GzipDecoder(file, output);
    };
    // The file has 17 bytes. A capacity of 16 is below both that and the stored length of 100, and
    // the input size is what gets reported.
    EXPECT_EQ(decode(file.size() - 1).status, DecodeStatus::CapacityBelowInput);
    EXPECT_EQ(decode(99).status, DecodeStatus::CapacityBelowStoredLength);
    EXPECT_EQ(decode(100).status, DecodeStatus::Done);
    EXPECT_EQ(decode(500).produced, 100U);
}

}  // namespace
}  // namespace vantrel::skin

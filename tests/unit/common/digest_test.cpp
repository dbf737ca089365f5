#include <gtest/gtest.h>

#include "common/link_code.h"
#include "common/md5.h"
#include "common/scrambler.h"
#include "common/sha1.h"
#include "common/sha1_blocks.h"
#include "common/text.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

TEST(Sha1, GivesThePublishedDigestsHoweverTheInputIsCut) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1'000'000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ToHex(Sha1(AsBytes(input))), expected);

        SHA1Context context;
        for (std::size_t start = 0, step = 1; start < input.size(); start += step, step = step % 150 + 1) {
            SHA1Input(context, AsBytes(std::string_view(input).substr(start, step)));
        }
        Sha1Digest digest;
        SHA1Result(context, digest);
        EXPECT_EQ(ToHex(digest), expected);
    }
}

TEST(Sha1, BothCompressionFunctionsAgree) {
    const Bytes blocks = test::Noise(10 * sha1::kBlockSize);
    sha1::State portable = SHA1Context().state;
    sha1::State chosen = portable;
    sha1::ProcessPortably(portable, blocks);
    sha1::Process(chosen, blocks);
    EXPECT_EQ(portable, chosen);
}

TEST(Sha1, TheResultRepeatsUntilFurtherInputCorruptsTheContext) {
    SHA1Context context;
    Sha1Digest digest;
    SHA1Result(context, digest);
    EXPECT_EQ(SHA1Result(context, digest), Sha1Code::Success);
    EXPECT_EQ(digest, Sha1({}));
    EXPECT_EQ(SHA1Input(context, AsBytes("x")), Sha1Code::StateError);
    EXPECT_EQ(SHA1Result(context, digest), Sha1Code::StateError);
    SHA1Reset(context);
    EXPECT_EQ(SHA1Input(context, AsBytes("x")), Sha1Code::Success);
}

TEST(Md5, GivesThePublishedDigests) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(CMD5Checksum::GetMD5(input), expected);
    }
}

TEST(Scrambler, GivesTheBytesThatPeersAndStoredFilesRelyOn) {
    Bytes buffer = ToBytes(AsBytes("Vantrel test!!!"));
    Bytes stream = buffer;
    ScrambleBuffer(buffer, 0x01020304);
    ScrambleStream(stream, 0x01020303);
    EXPECT_EQ(ToHex(buffer), "C88ECC2B8C204026A7BBE3850D0A4A");
    EXPECT_EQ(stream, buffer);
}

TEST(Scrambler, IsUndoneAtEveryLength) {
    for (std::size_t length = 0; length <= 20; ++length) {
        Bytes bytes = test::Noise(length);
        ScrambleStream(bytes, 0xFFFFFFFF);
        DescrambleStream(bytes, 0xFFFFFFFF);
        EXPECT_EQ(bytes, test::Noise(length));
    }
}

TEST(Scrambler, EachCacheChunkStandsAlone) {
    const InfoHash hash = *HexToHash("0403020100000000000000000000000000000000");
    const Bytes plain = test::Noise(40'000);
    Bytes bytes = plain;
    ScrambleCacheChunks(bytes, hash);

    DescrambleBuffer(MutableByteSpan(bytes).first(kCacheChunkSize), 0x01020305);
    DescrambleCacheChunks(MutableByteSpan(bytes).subspan(kCacheChunkSize), hash);
    EXPECT_TRUE(bytes == plain);
}

TEST(LinkHash, GivesTheTextOfPublishedLinksAndIsUndoneForEveryPeriod) {
    InfoHash hash = *HexToHash("0102030405060708090a0b0c0d0e0f1011121314");
    EXPECT_EQ(HashToHex(ScrambleLinkHash(hash)), "5EC59E3E6283BE0CDBE2D75DD2C5113B7EE5BE1E");
    for (int period = 0; period < 4; ++period) {
        hash.bytes[2] = static_cast<std::byte>(period);
        EXPECT_EQ(UnscrambleLinkHash(ScrambleLinkHash(hash)), hash);
    }
}

TEST(LinkCode, IsTheHashAndThirtyCharactersOfAddress) {
    const InfoHash hash = *HexToHash("0102030405060708090A0B0C0D0E0F1011121314");
    EXPECT_EQ(MakeLinkCode(hash, "192.168.0.1:18680"), HashToHex(hash) + "CRRR~BKEQS02ESX106DKRY07ELSZ18");
    for (const char* address : {"example.com:80", "www.example.com", "www.abcdefghijklmnop.com:18680"}) {
        EXPECT_EQ(MakeLinkCode(hash, address), "") << address;
    }
}

}  // namespace
}  // namespace vantrel

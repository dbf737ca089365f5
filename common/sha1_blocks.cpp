#include "common/sha1_blocks.h"

#ifdef __x86_64__
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <bit>
#include <cstring>
#include <utility>

namespace vantrel::sha1 {
namespace {

std::uint32_t LoadBigEndian(const std::byte* bytes) {
    static_assert(std::endian::native == std::endian::little);
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    return __builtin_bswap32(word);
}

// The five working words change roles from step to step; naming them by the step's number saves moving them.
template <std::size_t kStep>
[[gnu::always_inline]] inline void Step(State& v, std::array<std::uint32_t, 16>& schedule,
                                        const std::byte* block) {
    constexpr std::size_t kFirst = (80 - kStep) % 5;
    const std::uint32_t a = v[kFirst];
    std::uint32_t& b = v[(kFirst + 1) % 5];
    const std::uint32_t c = v[(kFirst + 2) % 5];
    const std::uint32_t d = v[(kFirst + 3) % 5];
    std::uint32_t& e = v[(kFirst + 4) % 5];

    std::uint32_t& word = schedule[kStep % 16];
    if constexpr (kStep < 16) {
        word = LoadBigEndian(block + 4 * kStep);
    } else {
        word = std::rotl(
            schedule[(kStep + 13) % 16] ^ schedule[(kStep + 8) % 16] ^ schedule[(kStep + 2) % 16] ^ word, 1);
    }
    if constexpr (kStep < 20) {
        e += (d ^ (b & (c ^ d))) + 0x5A827999;
    } else if constexpr (kStep < 40) {
        e += (b ^ c ^ d) + 0x6ED9EBA1;
    } else if constexpr (kStep < 60) {
        e += (b & c) + (d & (b ^ c)) + 0x8F1BBCDC;
    } else {
        e += (b ^ c ^ d) + 0xCA62C1D6;
    }
    e += word + std::rotl(a, 5);
    b = std::rotl(b, 30);
}

template <std::size_t... kSteps>
void ProcessBlock(State& state, const std::byte* block, std::index_sequence<kSteps...>) {
    State working = state;
    std::array<std::uint32_t, 16> schedule;
    (Step<kSteps>(working, schedule, block), ...);
    for (std::size_t index = 0; index < state.size(); ++index) {
        state[index] += working[index];
    }
}

#ifdef __x86_64__

bool HasShaInstructions() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0;
}

struct Vectors {
    __m128i abcd;
    __m128i e;  // in the top lane; after the first group, the abcd from which the next e follows
    __m128i schedule[4];
};

// Four steps at a time.
template <std::size_t kGroup>
[[gnu::target("sha,sse4.1"), gnu::always_inline]] inline void Group(Vectors& v, const std::byte* block) {
    __m128i& words = v.schedule[kGroup % 4];
    if constexpr (kGroup < 4) {
        const __m128i reverseBytes = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
        words =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + kGroup), reverseBytes);
    } else {
        words = _mm_xor_si128(_mm_sha1msg1_epu32(words, v.schedule[(kGroup + 1) % 4]),
                              v.schedule[(kGroup + 2) % 4]);
        words = _mm_sha1msg2_epu32(words, v.schedule[(kGroup + 3) % 4]);
    }
    const __m128i input = kGroup == 0 ? _mm_add_epi32(v.e, words) : _mm_sha1nexte_epu32(v.e, words);
    v.e = v.abcd;
    v.abcd = _mm_sha1rnds4_epu32(v.abcd, input, kGroup / 5);
}

template <std::size_t... kGroups>
[[gnu::target("sha,sse4.1")]] void ProcessWithShaInstructions(State& state, ByteSpan blocks,
                                                              std::index_sequence<kGroups...>) {
    constexpr int kReverseLanes = 0x1B;
    auto* const firstFour = reinterpret_cast<__m128i*>(state.data());
    Vectors v{_mm_shuffle_epi32(_mm_loadu_si128(firstFour), kReverseLanes),
              _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0)};
    for (std::size_t start = 0; start < blocks.size(); start += kBlockSize) {
        const __m128i abcdBefore = v.abcd;
        const __m128i eBefore = v.e;
        (Group<kGroups>(v, blocks.data() + start), ...);
        v.e = _mm_sha1nexte_epu32(v.e, eBefore);
        v.abcd = _mm_add_epi32(v.abcd, abcdBefore);
    }
    _mm_storeu_si128(firstFour, _mm_shuffle_epi32(v.abcd, kReverseLanes));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(v.e, 3));
}

#endif

}  // namespace

void ProcessPortably(State& state, ByteSpan blocks) {
    for (std::size_t start = 0; start < blocks.size(); start += kBlockSize) {
        ProcessBlock(state, blocks.data() + start, std::make_index_sequence<80>());
    }
}

void Process(State& state, ByteSpan blocks) {
#ifdef __x86_64__
    static const bool hasShaInstructions = HasShaInstructions();
    if (hasShaInstructions) {
        ProcessWithShaInstructions(state, blocks, std::make_index_sequence<20>());
        return;
    }
#endif
    ProcessPortably(state, blocks);
}

}  // namespace vantrel::sha1

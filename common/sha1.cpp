#include "common/sha1.h"

#include <algorithm>

#include "common/sha1_blocks.h"
#include "common/wire.h"

namespace vantrel {
namespace {

using sha1::kBlockSize;

// The length in bits must fit 64 bits.
constexpr std::uint64_t kLongestInput = UINT64_MAX / 8;

void Absorb(SHA1Context& context, ByteSpan bytes) {
    const std::size_t held = context.length % kBlockSize;
    context.length += bytes.size();
    if (held > 0) {
        const std::size_t taken = std::min(kBlockSize - held, bytes.size());
        std::ranges::copy(bytes.first(taken), context.block.begin() + held);
        if (held + taken < kBlockSize) {
            return;
        }
        sha1::Process(context.state, context.block);
        bytes = bytes.subspan(taken);
    }
    const std::size_t whole = bytes.size() - bytes.size() % kBlockSize;
    sha1::Process(context.state, bytes.first(whole));
    std::ranges::copy(bytes.subspan(whole), context.block.begin());
}

}  // namespace

void SHA1Reset(SHA1Context& context) {
    context = {};
}

Sha1Code SHA1Input(SHA1Context& context, ByteSpan bytes) {
    if (bytes.empty()) {
        return Sha1Code::Success;
    }
    if (context.computed || context.corrupted) {
        context.corrupted = true;
        return Sha1Code::StateError;
    }
    if (bytes.size() > kLongestInput - context.length) {
        context.corrupted = true;
        return Sha1Code::InputTooLong;
    }
    Absorb(context, bytes);
    return Sha1Code::Success;
}

Sha1Code SHA1Result(SHA1Context& context, Sha1Digest& digest) {
    if (context.corrupted) {
        return Sha1Code::StateError;
    }
    ByteBuffer out(2 * kBlockSize);
    if (!context.computed) {
        out.AppendU8(0x80).AppendZeros((2 * kBlockSize - 9 - context.length % kBlockSize) % kBlockSize);
        Absorb(context, out.AppendU64(context.length * 8).View());
        context.computed = true;
    }
    for (const std::uint32_t word : context.state) {
        out.AppendU32(word);
    }
    std::ranges::copy(out.View().last(digest.size()), digest.begin());
    return Sha1Code::Success;
}

Sha1Digest Sha1(ByteSpan bytes) {
    SHA1Context context;
    Sha1Digest digest{};
    SHA1Input(context, bytes);
    SHA1Result(context, digest);
    return digest;
}

}  // namespace vantrel

#include "skin/model/gzip_decoder.h"

#include <algorithm>
#include <array>

#include "common/wire.h"
#include "skin/model/inflate.h"

namespace vantrel::skin {
namespace {

constexpr std::array kHeader{std::byte{0x1F}, std::byte{0x8B}, std::byte{8}};
constexpr size_t kWordSize = 4;
constexpr size_t kTrailerSize = 2 * kWordSize;
constexpr std::uint64_t kUsualRatio = 5;
// No deflate stream expands further, so a larger stored length is a lie and is not allocated.
constexpr std::uint64_t kGreatestRatio = 1032;

constexpr auto kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        table[i] = i;
        for (int bit = 0; bit < 8; ++bit) {
            table[i] = (table[i] >> 1) ^ ((table[i] & 1) != 0 ? 0xEDB88320 : 0);
        }
    }
    return table;
}();

std::uint32_t Crc32(ByteSpan bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::byte byte : bytes) {
        crc = kCrcTable[(crc ^ std::to_integer<std::uint32_t>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::uint32_t StoredLength(ByteSpan file) {
    return WireReader(file.last(kWordSize)).U32Le();
}

}  // namespace

DecodeResult GzipDecoder(ByteSpan input, MutableByteSpan output) {
    if (output.size() < input.size()) {
        return {DecodeStatus::CapacityBelowInput};
    }
    if (input.size() < kHeader.size() + kWordSize ||
        !std::ranges::equal(input.first(kHeader.size()), kHeader)) {
        return {DecodeStatus::Damaged};
    }
    if (output.size() < StoredLength(input)) {
        return {DecodeStatus::CapacityBelowStoredLength};
    }

    const auto stream = input.subspan(kHeader.size());
    const InflateResult inflated = Inflate(stream, output);
    const auto trailer = stream.subspan(inflated.consumed);
    const bool sound = inflated.complete && trailer.size() == kTrailerSize &&
                       StoredLength(trailer) == inflated.produced &&
                       WireReader(trailer).U32Le() == Crc32(output.first(inflated.produced));
    return {sound ? DecodeStatus::Done : DecodeStatus::Damaged, inflated.produced};
}

std::optional<Bytes> UnpackSkinFile(ByteSpan file) {
    // The decoder needs at least the file's length, so a file longer than the longest archive is refused.
    if (file.size() > kLongestArchive) {
        return std::nullopt;
    }
    Bytes archive(std::min(file.size() * kUsualRatio, kLongestArchive));
    DecodeResult result = GzipDecoder(file, archive);
    if (result.status == DecodeStatus::CapacityBelowStoredLength &&
        StoredLength(file) <= file.size() * kGreatestRatio && StoredLength(file) <= kLongestArchive) {
        archive.resize(StoredLength(file));
        result = GzipDecoder(file, archive);
    }
    if (result.status != DecodeStatus::Done) {
        return std::nullopt;
    }
    archive.resize(result.produced);
    return archive;
}

}  // namespace vantrel::skin

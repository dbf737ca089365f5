// The input is a metafile. What is accepted must be safe to make files from.
#include <cstdlib>

#include "common/metainfo.h"
#include "common/path.h"
#include "common/text.h"

namespace {

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const auto meta = CMetaInfo::Parse(std::as_bytes(std::span(data, size)), "key");
    if (!meta) {
        return 0;
    }
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < meta->GetFileCount(); ++index) {
        total += meta->GetFileLength(index);
        const std::string path = meta->GetFilePath(index);
        Require(std::ranges::all_of(Split(path, '\\'), IsSafeFileName));
    }
    Require(total == meta->GetTotalLength());

    const InfoHash hash = meta->ComputeInfoHash();
    meta->HasPieceHash(meta->Layout().PieceCount() - 1, hash.bytes);
    if (const auto rewritten = meta->WithAdUrl("ad")) {
        Require(rewritten->ComputeInfoHash() == hash && rewritten->GetAdUrl() == "ad");
    }
    return 0;
}

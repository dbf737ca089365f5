// A metafile that was read and found consistent, and the rule that gives its info-hash.
// An object never changes, so any number of threads may read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "common/piece_layout.h"

namespace vantrel {

inline constexpr std::string_view kMetafileSuffix = ".torrent";

// Offsets within a task travel as 32-bit numbers.
inline constexpr std::uint64_t kMaxTotalLength = 0xFFFFFEFF;

struct MetaFileEntry {
    // Each element behind a backslash: "\a\b.avi". It cannot leave the folder it is put behind.
    std::string path;
    std::uint32_t length = 0;
};

class CMetaInfo {
public:
    // Nothing unless the bytes are well formed, their numbers agree and their names are safe.
    // `key` is the name that the metafile is stored under, without its suffix.
    static std::optional<CMetaInfo> Parse(ByteSpan raw, std::string key = {});
    // The key is MetafileKeyOf(path).
    static std::optional<CMetaInfo> LoadFile(std::string_view path);

    // For a metafile that announces the master host, the SHA-1 of the piece hashes; for any other,
    // that of the info dictionary.
    InfoHash ComputeInfoHash() const;
    bool AnnouncesMasterHost() const;

    ByteSpan Raw() const { return raw_; }
    const std::string& GetKey() const { return key_; }
    // Names are in GBK, with blanks for the characters that a file name cannot have.
    const std::string& GetName() const { return name_; }
    const std::string& GetAdUrl() const { return adUrl_; }
    const std::string& GetAnnounce() const { return announce_; }
    // "announce" and the URLs of "announce-list", in the order met.
    const std::vector<std::string>& GetAnnounceList() const { return announceList_; }
    std::uint32_t GetCreationDate() const { return creationDate_; }

    const PieceLayout& Layout() const { return layout_; }
    std::uint64_t GetTotalLength() const { return layout_.totalLength; }
    bool HasPieceHash(std::uint32_t index, ByteSpan digest) const;

    // Empty for a single-file metafile.
    const std::vector<MetaFileEntry>& Files() const { return files_; }
    // The data files: the entries, or the one file that the name stands for.
    std::size_t GetFileCount() const { return files_.empty() ? 1 : files_.size(); }
    // An entry's length, and the key followed by its path; without that entry, the total and the name.
    std::uint64_t GetFileLength(std::size_t index) const;
    std::string GetFilePath(std::size_t index) const;

    // The same metafile with another "adurl"; nothing when it has none outside its info dictionary.
    std::optional<CMetaInfo> WithAdUrl(std::string_view adUrl) const;

private:
    friend class MetainfoReader;

    // A stretch of `raw_`.
    struct Extent {
        std::size_t start = 0;
        std::size_t length = 0;
    };

    CMetaInfo() = default;
    ByteSpan BytesOf(Extent extent) const { return Raw().subspan(extent.start, extent.length); }

    Bytes raw_;
    std::string key_;
    std::string name_;
    std::string adUrl_;
    std::string announce_;
    std::vector<std::string> announceList_;
    std::vector<MetaFileEntry> files_;
    PieceLayout layout_;
    std::uint32_t creationDate_ = 0;
    Extent info_;
    Extent pieceHashes_;
    Extent adUrlValue_;
};

// The file name without its last extension, with '_' for any '/'.
std::string MetafileKeyOf(std::string_view metafilePath);

}  // namespace vantrel

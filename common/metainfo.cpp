#include "common/metainfo.h"

#include <algorithm>

#include "common/bencode.h"
#include "common/built_in.h"
#include "common/path.h"
#include "common/sha1.h"
#include "common/text.h"
#include "platform/file.h"

namespace vantrel {
namespace {

constexpr std::size_t kPieceHashSize = std::tuple_size_v<Sha1Digest>;
constexpr std::int64_t kMaxPieceLength = std::int64_t{16} << 20;
constexpr std::size_t kMaxNameLength = 511;
constexpr std::size_t kMaxEntryPathLength = 1446;
// The hashes of the largest task in the smallest pieces take 5 MiB.
constexpr std::size_t kMaxMetafileSize = std::size_t{32} << 20;

bool IsLength(std::int64_t value) {
    return value >= 0 && static_cast<std::uint64_t>(value) <= kMaxTotalLength;
}

// Empty when the name cannot be a file's.
std::string SanitizeName(std::string_view name, bool isUtf8) {
    if (name.find('\0') != kNotFound) {
        return {};
    }
    std::string clean = ReplaceIllegalPathChars(isUtf8 ? platform::Utf8ToGbk(name) : std::string(name));
    return IsSafeFileName(clean) ? clean : std::string();
}

}  // namespace

// Collects the values first and judges them afterwards, so that the order of the keys does not matter.
// A value of another type than its key calls for is passed over.
class MetainfoReader {
public:
    explicit MetainfoReader(CMetaInfo& target) : meta_(target), in_(AsText(target.raw_)) {}

    bool ParseMetainfoDict() {
        in_.ForEachKey([this](std::string_view key) { ReadTopLevelValue(key); });
        return in_.Ok() && meta_.info_.length > 0 && SettleName() && SettleFiles() && SettleLayout();
    }

private:
    using Type = BencodeReader::Type;

    struct RawEntry {
        std::vector<std::string_view> path;
        std::int64_t length = -1;
    };

    bool NextIs(Type type) const { return in_.Peek() == type; }
    CMetaInfo::Extent ExtentSince(std::size_t start) const { return {start, in_.Position() - start}; }

    void ReadTopLevelValue(std::string_view key) {
        const std::size_t start = in_.Position();
        if (key == "info" && NextIs(Type::Dictionary)) {
            // With two of them the hash could vouch for one while values come from the other.
            if (meta_.info_.length > 0) {
                in_.Fail();
            }
            in_.ForEachKey([this](std::string_view infoKey) { ReadInfoValue(infoKey); });
            meta_.info_ = ExtentSince(start);
        } else if (key == "announce-list" && NextIs(Type::List)) {
            ReadAnnounceList();
        } else if (!NextIs(Type::String)) {
            in_.Skip();
        } else if (const std::string_view text = in_.String(); key == "announce") {
            meta_.announce_ = meta_.announceList_.emplace_back(text);
        } else if (key == "adurl") {
            meta_.adUrl_ = text;
            meta_.adUrlValue_ = ExtentSince(start);
        } else if (key == "encoding") {
            encoding_ = text;
        } else if (key == "creation date") {
            meta_.creationDate_ = static_cast<std::uint32_t>(LeadingNumber(text));
        }
    }

    void ReadAnnounceList() {
        in_.ForEachElement([this] {
            if (NextIs(Type::List)) {
                ReadAnnounceList();
            } else if (NextIs(Type::String)) {
                meta_.announceList_.emplace_back(in_.String());
            } else {
                in_.Skip();
            }
        });
    }

    void ReadInfoValue(std::string_view key) {
        if (key == "files" && NextIs(Type::List)) {
            in_.ForEachElement([this] { entries_.push_back(ReadFileEntry()); });
        } else if (key == "length" && NextIs(Type::Integer)) {
            length_ = in_.Integer();
        } else if (key == "piece length" && NextIs(Type::Integer)) {
            pieceLength_ = in_.Integer();
        } else if (!NextIs(Type::String)) {
            in_.Skip();
        } else if (const std::string_view text = in_.String(); key == "pieces") {
            meta_.pieceHashes_ = {in_.Position() - text.size(), text.size() - text.size() % kPieceHashSize};
        } else if (key == "name") {
            name_ = text;
        } else if (key == "name.utf-8") {
            utf8Name_ = text;
        }
    }

    RawEntry ReadFileEntry() {
        RawEntry entry;
        in_.ForEachKey([&](std::string_view key) {
            if (key == "length" && NextIs(Type::Integer)) {
                entry.length = in_.Integer();
            } else if (key == "path" && NextIs(Type::List)) {
                in_.ForEachElement([&] { entry.path.push_back(in_.String()); });
            } else {
                in_.Skip();
            }
        });
        return entry;
    }

    bool IsUtf8() const { return encoding_ == "UTF-8"; }

    bool SettleName() {
        const bool useUtf8Name = utf8Name_ && (IsUtf8() || encoding_ == "Big5");
        meta_.name_ = useUtf8Name ? SanitizeName(*utf8Name_, true) : SanitizeName(name_, IsUtf8());
        return !meta_.name_.empty() && meta_.name_.size() <= kMaxNameLength;
    }

    bool SettleFiles() {
        for (const RawEntry& entry : entries_) {
            std::string path;
            for (const std::string_view element : entry.path) {
                const std::string name = SanitizeName(element, IsUtf8());
                path += '\\' + name;
                if (name.empty() || path.size() > kMaxEntryPathLength) {
                    return false;
                }
            }
            if (path.empty() || !IsLength(entry.length)) {
                return false;
            }
            meta_.files_.push_back({std::move(path), static_cast<std::uint32_t>(entry.length)});
        }
        return true;
    }

    bool SettleLayout() {
        std::int64_t total = entries_.empty() ? length_.value_or(0) : 0;
        for (const MetaFileEntry& file : meta_.files_) {
            total += file.length;
        }
        if (total == 0 || !IsLength(total) || length_.value_or(total) != total) {
            return false;
        }
        if (pieceLength_ <= 0 || pieceLength_ > kMaxPieceLength || pieceLength_ % kBlockSize != 0) {
            return false;
        }
        meta_.layout_ = {static_cast<std::uint64_t>(total), static_cast<std::uint32_t>(pieceLength_)};
        return meta_.pieceHashes_.length == meta_.layout_.PieceCount() * kPieceHashSize;
    }

    CMetaInfo& meta_;
    BencodeReader in_;
    std::string_view encoding_;
    std::string_view name_;
    std::optional<std::string_view> utf8Name_;
    std::optional<std::int64_t> length_;
    std::int64_t pieceLength_ = 0;
    std::vector<RawEntry> entries_;
};

std::optional<CMetaInfo> CMetaInfo::Parse(ByteSpan raw, std::string key) {
    CMetaInfo meta;
    meta.raw_ = ToBytes(raw);
    meta.key_ = std::move(key);
    if (!MetainfoReader(meta).ParseMetainfoDict()) {
        return std::nullopt;
    }
    return meta;
}

std::optional<CMetaInfo> CMetaInfo::LoadFile(std::string_view path) {
    const std::optional<Bytes> raw = platform::ReadWholeFile(path, kMaxMetafileSize);
    return raw ? Parse(*raw, MetafileKeyOf(path)) : std::nullopt;
}

InfoHash CMetaInfo::ComputeInfoHash() const {
    return {Sha1(BytesOf(AnnouncesMasterHost() ? pieceHashes_ : info_))};
}

bool CMetaInfo::AnnouncesMasterHost() const {
    return Contains(announce_, built_in::kMasterHost);
}

bool CMetaInfo::HasPieceHash(std::uint32_t index, ByteSpan digest) const {
    return index < layout_.PieceCount() &&
           std::ranges::equal(BytesOf(pieceHashes_).subspan(index * kPieceHashSize, kPieceHashSize), digest);
}

std::uint64_t CMetaInfo::GetFileLength(std::size_t index) const {
    return index < files_.size() ? files_[index].length : layout_.totalLength;
}

std::string CMetaInfo::GetFilePath(std::size_t index) const {
    return index < files_.size() ? key_ + files_[index].path : name_;
}

std::optional<CMetaInfo> CMetaInfo::WithAdUrl(std::string_view adUrl) const {
    if (adUrlValue_.length == 0) {
        return std::nullopt;
    }
    std::string rewritten(AsText(raw_));
    rewritten.replace(adUrlValue_.start, adUrlValue_.length, BencodeString(adUrl));
    return Parse(AsBytes(rewritten), key_);
}

std::string MetafileKeyOf(std::string_view metafilePath) {
    std::string_view name = FileNameOf(metafilePath);
    name.remove_suffix(ExtensionOf(name).size());
    // The key is a name in the seeds folder: a '/' in it would be a separator there.
    return ReplaceChars(name, "/", '_');
}

}  // namespace vantrel

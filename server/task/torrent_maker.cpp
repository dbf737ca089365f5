#include "server/task/torrent_maker.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <optional>

#include "common/bencode.h"
#include "common/built_in.h"
#include "common/metainfo.h"
#include "common/path.h"
#include "common/scrambler.h"
#include "common/sha1.h"
#include "common/text.h"
#include "platform/clock.h"
#include "server/task/cache_files.h"
#include "server/task/data_file.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

using platform::File;

constexpr std::string_view DefaultMediaExtensions =
    ".wav.wmv.asf.rm.rmvb.mov.avi.mpg.mpeg.mpe.3gp.mp4.flv.wm.rpm.rt.rsc.smi.smil.tim.swf.csf.scm.ts.tp.mkv"
    ".dat.vob.qt.ram.zmv.3gp2.3gpp.acc.aif.amr.aifc.aiff.asx.bik.flc.roq.d2v.dsa.dss.dsv.m1v.f4v.m2p.m2v.m4b"
    ".m4v.mkv.mod.ogm.pmp.pm2.pss.m4p.mv.m2ts.evo.3g2.wmp.wm.ivf.rmm.mjp.pva.rat.dvd.smk.tpr.vg2.vid.vp6.vp7"
    ".amv.fli.pmp2.mts.drc.fsp.smv.spx.au.flac.ra.m4a.mp2.mpga.mp5.dsm.mpa.mac.dts.mpga.wma.mp3.midi.ac3.aac"
    ".ogg.mid.ape.cda.rmi.tta.tta.hlv.";
static_assert(DefaultMediaExtensions.size() == 444);

std::atomic<bool> continueHashing = true;

// A piece is read and hashed a part at a time, so that what was read is still in the processor's cache
// when it is hashed. A whole piece at once costs about as much to read as to hash.
constexpr std::size_t kHashedPart = 4 * kCacheChunkSize;

// The piece hashes, one behind the other; nothing when a read fails or the work is abandoned.
std::optional<Bytes> HashPieces(const File& file, const PieceLayout& layout,
                                const std::optional<InfoHash>& cacheHash) {
    Bytes hashes;
    Bytes buffer(std::min<std::uint64_t>(kHashedPart, layout.pieceLength));
    for (std::uint32_t index = 0; index < layout.PieceCount(); ++index) {
        SHA1Context context;
        const std::uint64_t start = layout.OffsetOf(index);
        const std::uint32_t size = layout.SizeOf(index);
        for (std::uint32_t done = 0; done < size;) {
            const MutableByteSpan part =
                std::span(buffer).first(std::min<std::size_t>(buffer.size(), size - done));
            if (!continueHashing || file.ReadAt(start + done, part) != part.size()) {
                return std::nullopt;
            }
            // Parts begin on chunk boundaries, so each chunk is descrambled whole.
            if (cacheHash) {
                DescrambleCacheChunks(part, *cacheHash);
            }
            SHA1Input(context, part);
            done += static_cast<std::uint32_t>(part.size());
        }
        Sha1Digest digest{};
        SHA1Result(context, digest);
        AppendBytes(hashes, digest);
    }
    return hashes;
}

// Players know this very form: the outer keys are not sorted, and the date is a string.
std::string ComposeMetafile(const TorrentRequest& request, const PieceLayout& layout, ByteSpan hashes) {
    const std::string created = std::to_string(static_cast<std::uint32_t>(platform::WallTime()));
    std::string text = "d8:encoding3:GBK4:infod";
    text += "6:lengthi" + std::to_string(layout.totalLength) + 'e';
    text += "4:name" + BencodeString(FileNameOf(request.mediaPath));
    text += "12:piece lengthi" + std::to_string(layout.pieceLength) + 'e';
    text += "6:pieces" + BencodeString(AsText(hashes)) + 'e';
    text += "8:announce" + BencodeString(built_in::kMasterUrl);
    text += "5:adurl" + BencodeString(request.adUrl);
    text += "13:creation date" + BencodeString(created) + 'e';
    return text;
}

}  // namespace

bool MakeTorrentFile(const TorrentRequest& request) {
    const std::string_view name = FileNameOf(request.mediaPath);
    const std::optional<InfoHash> cacheHash = ParseCacheFileName(name);
    if (!cacheHash && !HasMediaExtension(name)) {
        return false;
    }
    File file = File::Open(request.mediaPath, File::Mode::Read);
    const std::optional<std::uint64_t> size = file ? file.Size() : std::nullopt;
    if (!size) {
        DeleteIfPresent(request.metafilePath);
        return false;
    }
    if (*size == 0 || *size > kMaxTotalLength) {
        return false;
    }

    const PieceLayout layout{*size, ChoosePieceLength(*size)};
    const std::optional<Bytes> hashes = HashPieces(file, layout, cacheHash);
    file.Close();
    if (!hashes) {
        DeleteIfPresent(request.metafilePath);
        return false;
    }
    if (cacheHash && Sha1(*hashes) != cacheHash->bytes) {
        DeleteIfPresent(request.mediaPath);
        return false;
    }
    if (!platform::WriteWholeFile(request.metafilePath, AsBytes(ComposeMetafile(request, layout, *hashes)))) {
        LogMessage(LOG_ERROR, "Create Task Files Failed!!!File: %s\n", request.mediaPath.c_str());
        return false;
    }
    return true;
}

std::uint32_t ChoosePieceLength(std::uint64_t size) {
    constexpr std::uint64_t kSmallFile = 2 << 20;
    constexpr std::uint32_t kLowThirteenBits = 0x1FFF;
    // Single precision, with its rounding at the edges, is part of the rule.
    const auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<float>(size) / 4096.0F));
    const std::uint32_t kibibytes = std::bit_floor(root & kLowThirteenBits);
    return size <= kSmallFile || kibibytes == 0 ? kBlockSize : kibibytes * 1024;
}

bool HasMediaExtension(std::string_view fileName) {
    const std::string extension = ToLower(ExtensionOf(fileName));
    return !extension.empty() && DefaultMediaExtensions.find(extension + '.') != kNotFound;
}

void SetTorrentMakerContinue(bool proceed) {
    continueHashing = proceed;
}

}  // namespace vantrel

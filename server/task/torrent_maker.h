// Hashes a media file and writes its metafile. One thread at a time makes a metafile; any thread may
// abandon the work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct TorrentRequest {
    std::string mediaPath;
    std::string metafilePath;
    std::string adUrl;
};

// False for a file that is not to be published, and on any failure. A cache file whose content does
// not match its name is deleted.
bool MakeTorrentFile(const TorrentRequest& request);

// Decides the info-hash of a published file, so it never changes.
std::uint32_t ChoosePieceLength(std::uint64_t size);
bool HasMediaExtension(std::string_view fileName);

// While the flag is clear, hashing is abandoned before the next piece. It is set at first.
void SetTorrentMakerContinue(bool proceed);

}  // namespace vantrel

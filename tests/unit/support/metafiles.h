// Spells out metafiles for tests, without the help of the code that reads and writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "common/sha1.h"

namespace vantrel::test {

inline std::string Bencoded(std::string_view text) {
    return std::to_string(text.size()) + ":" + std::string(text);
}

// The content is given to the constructor; the other fields may be changed before Text().
struct Metafile {
    static constexpr std::string_view kOtherTracker = "http://tracker.example/announce";

    struct Entry {
        std::vector<std::string> path;
        std::int64_t length = 0;
    };

    explicit Metafile(ByteSpan content, std::int64_t lengthOfPieces = 32768)
        : length(static_cast<std::int64_t>(content.size())), pieceLength(lengthOfPieces) {
        for (; !content.empty();
             content = content.subspan(std::min<std::size_t>(content.size(), pieceLength))) {
            const Sha1Digest digest = Sha1(content.first(std::min<std::size_t>(content.size(), pieceLength)));
            pieces += AsText(digest);
        }
    }

    std::string Info() const {
        std::string text = "d" + moreInfo;
        if (files.empty()) {
            text += "6:lengthi" + std::to_string(length) + "e";
        } else {
            text += "5:filesl";
            for (const Entry& file : files) {
                text += "d6:lengthi" + std::to_string(file.length) + "e4:pathl";
                for (const std::string& element : file.path) {
                    text += Bencoded(element);
                }
                text += "ee";
            }
            text += "e";
        }
        return text + "4:name" + Bencoded(name) + "12:piece lengthi" + std::to_string(pieceLength) +
               "e6:pieces" + Bencoded(pieces) + "e";
    }
    std::string Text() const { return "d8:announce" + Bencoded(announce) + more + "4:info" + Info() + "e"; }
    InfoHash Hash() const { return {Sha1(AsBytes(announce == kOtherTracker ? Info() : pieces))}; }

    std::int64_t length;
    std::int64_t pieceLength;
    std::string pieces;
    std::string name = "movie.mp4";
    std::string announce = "http://tracker.vantrel.invalid/";
    std::vector<Entry> files;
    // Further keys with their values, of the outer and of the info dictionary.
    std::string more;
    std::string moreInfo;
};

}  // namespace vantrel::test

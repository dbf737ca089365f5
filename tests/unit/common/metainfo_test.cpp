#include "common/metainfo.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/unit/support/metafiles.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using test::Bencoded;
using test::Metafile;

Metafile Sample() {
    return Metafile(test::Noise(40'000));
}

std::optional<CMetaInfo> Parse(const std::string& text) {
    return CMetaInfo::Parse(AsBytes(text), "key");
}

TEST(Metainfo, ReadsItsOwnKeysAndTakesNoneFromOtherDictionaries) {
    Metafile file = Sample();
    file.more =
        "13:announce-listll1:a1:bel1:cee5:adurl2:ad13:creation date3:1235:otherd6:lengthi5e4:name1:xe";
    const auto meta = Parse(file.Text());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->GetAnnounceList(), (std::vector<std::string>{file.announce, "a", "b", "c"}));
    EXPECT_EQ(meta->GetAdUrl(), "ad");
    EXPECT_EQ(meta->GetCreationDate(), 123U);
    EXPECT_EQ(meta->Layout(), (PieceLayout{40'000, 32768}));
    EXPECT_EQ(meta->GetFilePath(0), "movie.mp4");

    file.more = "13:creation datei123e";
    EXPECT_EQ(Parse(file.Text()).value().GetCreationDate(), 0U);
}

TEST(Metainfo, TheAnnounceUrlChoosesWhatIsHashed) {
    Metafile file = Sample();
    EXPECT_EQ(Parse(file.Text()).value().ComputeInfoHash().bytes, Sha1(AsBytes(file.pieces)));
    file.more = "7:comment" + Bencoded(file.announce);
    file.announce = Metafile::kOtherTracker;
    EXPECT_EQ(Parse(file.Text()).value().ComputeInfoHash().bytes, Sha1(AsBytes(file.Info())));
}

TEST(Metainfo, NamesFollowTheEncodingAndLoseIllegalCharacters) {
    const std::string utf8Name = "10:name.utf-8" + Bencoded("東");
    const struct {
        std::string encoding, name, moreInfo, expected;
    } cases[] = {
        {"", "a?b/c\\d|e:f*g<h>i\"j", "", "a b c d e f g h i j"},
        {"", Gbk("誠東"), utf8Name, Gbk("誠東")},
        {"UTF-8", "誠:", "", Gbk("誠 ")},
        {"Big5", "raw", "", "raw"},
        {"Big5", "raw", utf8Name, Gbk("東")},
    };
    for (const auto& row : cases) {
        Metafile file = Sample();
        file.more = "8:encoding" + Bencoded(row.encoding);
        file.name = row.name;
        file.moreInfo = row.moreInfo;
        EXPECT_EQ(Parse(file.Text()).value().GetName(), row.expected);
    }
}

TEST(Metainfo, EntriesLieUnderTheKey) {
    Metafile file = Sample();
    file.more = "8:encoding5:UTF-8";
    file.moreInfo = "6:lengthi40000e";
    file.files = {{{"誠", "..\\a.avi"}, 40'000}, {{"empty"}, 0}};
    const CMetaInfo meta = Parse(file.Text()).value();
    EXPECT_EQ(meta.GetFilePath(0), Gbk("key\\誠\\.. a.avi"));
    EXPECT_EQ(meta.GetFileLength(1), 0U);
    EXPECT_EQ(meta.GetFileLength(2), 40'000U);
}

TEST(Metainfo, AKeyIsTheStemOfTheNameAndNeverAFolder) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"D:\\in\\a.b.torrent", "a.b"},
        {"D:\\in\\plain", "plain"},
        {"D:\\in\\x/../../evil.torrent", "x_.._.._evil"},
        {"D:\\in/evil.torrent", "in_evil"},
    };
    for (const auto& [path, key] : cases) {
        EXPECT_EQ(MetafileKeyOf(path), key) << path;
    }
}

TEST(Metainfo, RefusesWhatIsUnsafeOrInconsistent) {
    const std::pair<const char*, void (*)(Metafile&)> cases[] = {
        {"no content", [](Metafile& m) { m.length = 0, m.pieces.clear(); }},
        {"negative length", [](Metafile& m) { m.length = -40'000; }},
        {"length that wraps", [](Metafile& m) { m.length += 1LL << 32; }},
        {"too long",
         [](Metafile& m) { m.length = 0xFFFFFF00, m.pieceLength = 16 << 20, m.pieces.resize(256 * 20); }},
        {"no piece length", [](Metafile& m) { m.pieceLength = 0; }},
        {"odd piece length", [](Metafile& m) { m.pieceLength = 30'000; }},
        {"huge pieces", [](Metafile& m) { m.pieceLength = 32 << 20, m.pieces.resize(20); }},
        {"a hash short", [](Metafile& m) { m.pieces.resize(20); }},
        {"a hash over", [](Metafile& m) { m.pieces.resize(60); }},
        {"negative entry",
         [](Metafile& m) {
             m.files = {{{"a"}, 40'001}, {{"b"}, -1}};
         }},
        {"two totals",
         [](Metafile& m) {
             m.files = {{{"a"}, 40'000}}, m.moreInfo = "6:lengthi39999e";
         }},
        {"parent element",
         [](Metafile& m) {
             m.files = {{{"..", "a"}, 40'000}};
         }},
        {"entry without path",
         [](Metafile& m) {
             m.files = {{{}, 40'000}};
         }},
        {"long path",
         [](Metafile& m) {
             m.files = {{{std::string(1446, 'a')}, 40'000}};
         }},
        {"dots after sanitising", [](Metafile& m) { m.name = "..\\"; }},
        {"no name", [](Metafile& m) { m.name.clear(); }},
        {"NUL in the name", [](Metafile& m) { m.name[1] = '\0'; }},
        {"long name", [](Metafile& m) { m.name.resize(512, 'a'); }},
        {"deep lists", [](Metafile& m) { m.more = "1:x" + std::string(32, 'l') + std::string(32, 'e'); }},
        {"endless lists", [](Metafile& m) { m.more = "13:announce-list" + std::string(250'000, 'l'); }},
        {"two info dictionaries", [](Metafile& m) { m.more = "4:infode"; }},
        {"integer as a key", [](Metafile& m) { m.more = "i1ei2e"; }},
        {"string beyond the end", [](Metafile& m) { m.more = "1:x18446744073709551615:"; }},
    };
    for (const auto& [what, spoil] : cases) {
        Metafile file = Sample();
        spoil(file);
        EXPECT_FALSE(Parse(file.Text())) << what;
    }
}

TEST(Metainfo, OnlyTheOutermostEndMayBeMissing) {
    const std::string text = Sample().Text();
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_EQ(Parse(text.substr(0, length)).has_value(), length == text.size() - 1) << length;
    }
}

TEST(Metainfo, ANewAdAddressLeavesEverythingElseAsItWas) {
    Metafile file = Sample();
    file.pieces.replace(0, 10, "5:adurl1:x");
    EXPECT_FALSE(Parse(file.Text()).value().WithAdUrl("new"));

    file.more = "5:adurl3:old";
    const CMetaInfo rewritten = Parse(file.Text()).value().WithAdUrl("much longer").value();
    file.more = "5:adurl11:much longer";
    EXPECT_EQ(AsText(rewritten.Raw()), file.Text());
    EXPECT_EQ(rewritten.ComputeInfoHash(), file.Hash());
}

}  // namespace
}  // namespace vantrel

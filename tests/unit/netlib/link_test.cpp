/*
 * Tests how links are recognised, taken apart and built. Rezo bodies go through EncodeRezo and
 * DecodeRezo on their own, and later inside a whole link that MakeLink writes and RezoToHttpLink
 * turns back. Literal links are fed to ClassifyLink, ParseZelkLink and ParseTaskUrl. Chinese names
 * are compared as GBK bytes, because a character's second byte can equal a separator.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/link_code.h"
#include "common/text.h"
#include "netlib/links/link_export.h"
#include "netlib/links/link_text.h"
#include "netlib/links/rezo.h"
#include "tests/unit/support/support.h"

namespace vantrel::netlib {
namespace {

// Twenty bytes counting from 01 to 14 hex, so a lost or swapped byte shows.
const std::string kDigits = "0102030405060708090A0B0C0D0E0F1011121314";
// The export test stores this hash and expects it as it is in HTTP links, but kDigits in the Zelk
// code, so MakeLink must convert one to the other.
const std::string kMaskedDigits = "5EC59E3E6283BE0CDBE2D75DD2C5113B7EE5BE1E";

TEST(Rezo, PublishedBodiesKeepTheirMeaning) {
    // A round trip still passes if encoder and decoder change together; this fixed body does not.
    const std::string_view body = R"rezo(KN,ECi9HJU7uEMPBL?QWI@kPMFj+KB{`^@<XNR,bMAE+IDIMDB{jK><A)rezo"
                                  R"rezo(POQfJRkKHSocYifUI)^LOd,jHP+gDSoDIik<M)bNN@+tLA[YH.gN)rezo";
    EXPECT_EQ(DecodeRezo(body, kDefaultRezoKey), "10.0.0.1:18680/4096/" + kMaskedDigits);
}

TEST(Rezo, AnyTextSurvivesAnyKeyAsPrintableAscii) {
    for (const std::string_view key :
         {kDefaultRezoKey, std::string_view("0123456789"), std::string_view("z")}) {
        for (std::uint32_t size = 13; size < 400; ++size) {
            const std::string text(AsText(test::Noise(size, size)));
            const std::string body = EncodeRezo(text, key);
            ASSERT_TRUE(std::ranges::all_of(body, [](char c) { return c > ' ' && c <= '~'; })) << body;
            ASSERT_EQ(body.find_first_of("|/\\"), kNotFound) << body;
            ASSERT_EQ(DecodeRezo(body, key), text);
        }
    }
}

TEST(Rezo, OneTextHasSeveralBodies) {
    std::set<std::string> bodies;
    for (int i = 0; i < 200; ++i) {
        // Equal text and key may encode differently on each call, so check a body by decoding it.
        bodies.insert(EncodeRezo(kDigits, kDefaultRezoKey));
    }
    EXPECT_GT(bodies.size(), 1U);
}

TEST(Rezo, BodyWithoutPassCountIsRefused) {
    EXPECT_FALSE(DecodeRezo("", kDefaultRezoKey));
    EXPECT_FALSE(DecodeRezo(EncodeRezo(kDigits, kDefaultRezoKey).substr(0, 27), kDefaultRezoKey));
    EXPECT_FALSE(DecodeRezo(std::string(80, 'A'), kDefaultRezoKey));
}

TEST(Links, KindGoesBySubstringInAFixedOrder) {
    const std::pair<std::string, LinkKind> cases[] = {
        {"ZELK://1|code|http://a.torrent|", LinkKind::Zelk},
        {"HTTP://host/1/" + kDigits + "/a.torrent", LinkKind::HttpTask},
        {"http://host/1/" + kDigits, LinkKind::PlainDownload},
        {"http://host/1/" + kDigits + "0/a", LinkKind::PlainDownload},
        {"http://host/a.torrent", LinkKind::PlainDownload},
        {"ftp://host/a.TORRENT", LinkKind::Metafile},
        {"ftp://host/rezo://", LinkKind::PlainDownload},
        {"REZO://body|a.mp4", LinkKind::Rezo},
        {"https://host/a.mp4", LinkKind::Unknown},
    };
    for (const auto& [link, kind] : cases) {
        EXPECT_EQ(ClassifyLink(link), kind) << link;
    }
}

TEST(Links, ZelkLinkIsReadFromItsEnd) {
    // The last byte of 東 is 7C, the bar itself, so splitting at each bar byte would break the
    // name. The size is what follows the slash, and "tail" after the 40 digits is ignored.
    const auto link = ParseZelkLink(" zelk://file/4096|" + ToLower(kDigits) + "tail|" + Gbk("東京東") + "| ");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->size, "4096");
    EXPECT_EQ(HashToHex(link->hash), kDigits);
    EXPECT_EQ(link->name, Gbk("東京東"));

    // In the second link the final 7C belongs to 東 and does not count as the closing bar.
    for (const std::string& bad : {"zelk://1|" + kDigits + "|a", "zelk://1|" + kDigits + "|" + Gbk("東"),
                                   "zelk://1|" + kDigits.substr(1) + "x|a|", "zelk://" + kDigits + "|a|"}) {
        EXPECT_FALSE(ParseZelkLink(bad)) << bad;
    }
}

TEST(Links, TaskUrlGivesItsParts) {
    const auto link = ParseTaskUrl("HTTP://host/1/" + kDigits + "/D:\\a/b.mp4", TaskUrl::Form::Link);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->server.port, 80);
    EXPECT_EQ(link->taskPath, "/1/" + kDigits);
    EXPECT_EQ(link->name, "D:\\a/b.mp4");

    const auto redirect = [](const std::string& query) {
        return ParseTaskUrl("http://host:81/1/2/a.mp4" + query, TaskUrl::Form::Redirect);
    };
    const std::string checksum(32, 'c');
    const auto full = redirect("?tag=t&save=false&checksum=" + checksum);
    ASSERT_TRUE(full);
    EXPECT_EQ(std::tie(full->name, full->save, full->checksum), std::make_tuple("a.mp4", "false", checksum));
    EXPECT_TRUE(redirect("?tag=t"));
    EXPECT_FALSE(redirect(""));
    // A checksum may be absent, but 31 characters instead of 32 refuse the whole URL.
    EXPECT_FALSE(redirect("?tag=t&checksum=" + checksum.substr(1)));
    EXPECT_FALSE(redirect("\rX: y?tag=t"));
}

TEST(Links, ExportFollowsTheStyle) {
    // The size exceeds 2147483647, so a signed 32-bit value would print wrongly. The second byte
    // of 誠 is a backslash, which must not be taken for the end of a folder.
    const ExportLinkRecord record{
        .fileSize = 3'000'000'000, .linkHash = *HexToHash(kMaskedDigits), .path = Gbk("D:\\电影\\誠.mp4")};
    const std::string task = "/3000000000/" + kMaskedDigits + "/";
    // Port 80 is left out, while an empty port still leaves its colon. An unlisted name form, here
    // 7, gives the file name.
    const std::pair<LinkStyle, std::string> cases[] = {
        {{LinkForm::Http, NameForm::FileName, "A.B.C", "80"}, "HTTP://A.B.C" + task + "誠.mp4"},
        {{LinkForm::Http, NameForm::WithoutDrive, "A.B.C", "8080"},
         "HTTP://A.B.C:8080" + task + "电影\\誠.mp4"},
        {{LinkForm::Http, NameForm::FullPath}, "HTTP://:" + task + "D:\\电影\\誠.mp4"},
        {{LinkForm::Zelk, NameForm{7}, "A.B.C", "80"},
         "ZELK://3000000000|" + MakeLinkCode(*HexToHash(kDigits), "A.B.C:80") + "|誠.mp4|"},
    };
    for (const auto& [style, link] : cases) {
        EXPECT_EQ(MakeLink(record, style), Gbk(link));
    }
    const std::string rezo = MakeLink(record, {LinkForm::Rezo, NameForm::FileName, "A.B.C", "80", "key"});
    EXPECT_EQ(RezoToHttpLink(rezo, "key"), Gbk("http://A.B.C" + task + "誠.mp4"));
}

TEST(Links, LongNameIsCutBetweenCharacters) {
    // This is 252 bytes; 电 would make 254 and is dropped whole, not halved.
    const std::string kept = "D:\\" + std::string(249, 'a');
    const std::string link = MakeLink({.path = kept + Gbk("电影")}, {.nameForm = NameForm::FullPath});
    EXPECT_TRUE(link.ends_with("/" + kept));
}

}  // namespace
}  // namespace vantrel::netlib

#include "common/text.h"

#include <gmock/gmock.h>

#include "common/archive.h"
#include "common/http_head.h"
#include "common/ini_file.h"
#include "common/path.h"
#include "common/url.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using testing::ElementsAre;

// Their second bytes are '\', '|' and 'A'.
const std::string kCheng = "\xD5\x5C";
const std::string kDong = "\x96\x7C";
const std::string kWithLetter = "\x81\x41";

TEST(Text, ASecondByteIsNeverASeparatorOrALetter) {
    EXPECT_EQ(FileNameOf("D:\\a\\" + kCheng + ".mp4"), kCheng + ".mp4");
    EXPECT_EQ(JoinPath("D:\\" + kCheng, "a"), "D:\\" + kCheng + "\\a");
    EXPECT_THAT(Split(kDong + "||ad", '|'), ElementsAre(kDong, "", "ad"));
    EXPECT_EQ(ReplaceIllegalPathChars(kCheng + kDong + "?/\\|:*<>\"x"), kCheng + kDong + "         x");
    EXPECT_EQ(ToLower("A" + kWithLetter), "a" + kWithLetter);
    EXPECT_FALSE(Contains(kWithLetter, "A"));
    EXPECT_FALSE(EndsWithNoCase(kWithLetter + "b", "AB"));
    EXPECT_TRUE(EndsWithNoCase(kWithLetter + ".MP4", ".mp4"));
    EXPECT_EQ(CutTo("a" + kCheng, 2), "a");
}

TEST(Path, OnlyAPathWithoutSlashOrClimbIsStraight) {
    const std::pair<std::string, bool> cases[] = {
        {"D:\\a\\b.mp4", true},
        {"D:\\a\\", true},
        {"D:\\.\\a..b\\.x", true},
        {"D:\\" + kCheng + "\\" + kDong, true},
        {"", true},
        {"D:\\a/b.mp4", false},
        {"D:\\a\\..\\b.mp4", false},
        {"..\\b.mp4", false},
        {"D:\\a\\..", false},
        {"D:\\a\\...\\b", false},
        {"D:\\a\\.. \\b", false},
        {"D:\\a\\. .\\b", false},
    };
    for (const auto& [path, straight] : cases) {
        EXPECT_EQ(IsStraightPath(path), straight) << path;
    }
}

TEST(Text, NumbersAreReadWithoutOverflow) {
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {" 12ab", 12}, {"-7", -7}, {"+3", 3}, {"x1", 0}, {"", 0}, {"99999999999999999999", INT64_MAX}};
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(LeadingNumber(text), number) << text;
    }
    EXPECT_FALSE(ParseNumber<std::uint8_t>("256"));
    for (const std::string& text : {std::string(39, 'A'), std::string(42, 'A'), std::string(39, 'A') + "G"}) {
        EXPECT_FALSE(HexToHash(text)) << text;
    }
}

TEST(Url, EscapesAreWrittenAndReadAndBrokenOnesStay) {
    EXPECT_EQ(UrlEncode("a Z-9.\xD5"), "a%20Z%2D9%2E%D5");
    EXPECT_EQ(UrlDecode("%41%zz%4%"), "A%zz%4%");
    const std::pair<std::string_view, std::string> cases[] = {
        {"%E8%AA%A0%20x", kCheng + " x"},  // UTF-8
        {"%D6%D0%CE%C4", Gbk("中文")},     // GBK already
        {"%E8%AA", "\xE8\xAA"},            // cut short
    };
    for (const auto& [text, decoded] : cases) {
        EXPECT_EQ(UrlDecodeToAnsi(text), decoded) << text;
    }
}

TEST(Url, ItsFileNameCannotChooseAPath) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"http://h/a/b.mp4?x=1", "b.mp4"},
        {"plain", "plain"},
        {"http://h/..\\..\\c:x", ".. .. c x"},
        {"http://h/..", ""},
        {"http://h/", ""},
        {"http://h/NUL.mp4", ""},
        {"http://h/com1", ""},
        {"http://h/a\nb", ""},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(GetUrlFileName(url), name) << url;
    }
    EXPECT_TRUE(IsHashUrlPath("/1/" + std::string(40, 'A') + "/"));
    EXPECT_FALSE(IsHashUrlPath("/1/" + std::string(40, 'A')));
    EXPECT_EQ(ParseHostAndPort("a.b:8080").value().port, 8080);
    EXPECT_FALSE(ParseHostAndPort("a.b:65536"));
}

TEST(HttpHead, OnlyWholeHeaderLinesCount) {
    const std::string_view reply = "HTTP/1.1 206 Partial\r\ncontent-LENGTH:  5 \r\n\r\nLocation: body\r\n";
    EXPECT_EQ(ParseHttpStatus(reply), 206);
    EXPECT_EQ(HttpHeadLength(reply), reply.find("Location"));
    EXPECT_EQ(FindHttpHeader(reply, "Content-Length"), "5");
    EXPECT_FALSE(FindHttpHeader(reply, "Location"));
    EXPECT_FALSE(FindHttpHeader("GET / HTTP/1.1\r\nHost: cut", "Host"));
    EXPECT_FALSE(ParseHttpStatus("220 FTP ready\r\n"));
}

TEST(Wire, AFieldThatIsCutShortFailsTheReaderForGood) {
    const Bytes bytes = test::Hex("0102 0304 61 00 62");
    WireReader in(bytes);
    EXPECT_EQ(in.U16(), 0x0102);
    EXPECT_EQ(in.U16Le(), 0x0403);
    EXPECT_EQ(in.CString(), "a");
    EXPECT_EQ(in.CString(), "");
    EXPECT_EQ(in.U8(), 0);
    EXPECT_FALSE(in.Ok());
}

TEST(Archive, ATextsLengthTakesOneThreeOrSevenBytes) {
    for (const auto& [length, overhead] : {std::pair{254U, 1U}, {255U, 3U}, {65533U, 3U}, {65534U, 7U}}) {
        const std::string text(length, 'x');
        ByteBuffer out;
        WriteArchiveText(out, text);
        EXPECT_EQ(out.Size(), length + overhead);
        WireReader in(out.View());
        EXPECT_TRUE(ReadArchiveText(in) == text && in.AtEnd());
    }
}

TEST(IniFile, AWriteKeepsOrderForeignKeysAndGbkBytes) {
    const std::string path = test::NewFolder() + kCheng + ".ini";
    const CIniFile file(path);
    ASSERT_TRUE(file.WriteString("One", "a", "1"));
    // Another program has written the file meanwhile.
    test::PutFile(path, "[One]\r\na=1\r\nforeign=" + kCheng + "\r\n[Two]\r\nb=2\r\n");

    EXPECT_TRUE(file.WriteString("ONE", "A", kDong));
    EXPECT_TRUE(file.WriteInt("One", "c", -3));
    EXPECT_TRUE(file.WriteString("Three", "empty", ""));
    EXPECT_FALSE(file.WriteString("One", "a", "x\r\ninjected=1"));

    EXPECT_EQ(test::FileText(path), "[One]\r\na=" + kDong + "\r\nforeign=" + kCheng +
                                        "\r\nc=-3\r\n[Two]\r\nb=2\r\n[Three]\r\nempty=\r\n");
}

TEST(IniFile, ValuesAreReadAsWindowsReadsThem) {
    const std::string path = test::NewFolder() + "a.ini";
    test::PutFile(path, "[S]\n blank = x y \nquoted=\"q\"\nempty=\nword=abc\nnumber=12kb\n[T]\nother=1\n");
    const CIniFile file(path);
    EXPECT_EQ(file.GetString("s", "BLANK"), "x y");
    EXPECT_EQ(file.GetString("S", "quoted"), "q");
    EXPECT_EQ(file.GetInt("S", "number", 7), 12);
    EXPECT_EQ(file.GetInt("S", "word", 7), 0);
    EXPECT_EQ(file.GetInt("S", "empty", 7), 7);
    EXPECT_TRUE(file.HasKey("S", "empty"));
    EXPECT_FALSE(file.HasKey("S", "other"));
    EXPECT_FALSE(CIniFile("D:\\missing\\a.ini").WriteInt("S", "a", 1));
}

}  // namespace
}  // namespace vantrel

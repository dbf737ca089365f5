#include "console/model/server_files.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/server_file_limits.h"
#include "common/text.h"
#include "platform/file.h"
#include "tests/unit/support/support.h"

namespace vantrel::console {
namespace {

class ServerFiles : public testing::Test {
protected:
    std::string Text(const std::string& name) const { return test::FileText(folder + name); }

    const std::string folder = test::NewFolder();
    CLocalStore store{folder};
};

TEST_F(ServerFiles, MainIniGetsTheConsolesKeys) {
    store.general.AddrStyle = Identity::Address;
    store.general.IP = {10, 2, 3, 4};
    store.general.defaultADAddr = "a||||t|";
    store.general.protectPwd = "secret";
    ASSERT_TRUE(WriteMainIni(store));

    std::string lines;
    const std::string text = Text("main.ini");
    for (std::string_view rest = text; !rest.empty();) {
        if (const std::string_view line = Trim(SplitLine(rest)); !line.empty()) {
            lines.append(line).append(" ");
        }
    }
    EXPECT_EQ(
        lines,
        "[ZELKSERVER] AddrStyle=1 IP=10.2.3.4 DomainSite= isOpenPort80=0 isRemoteAdmin=0 remoteUser= "
        "remotePwd= defaultADAddr=a||||t| protectPwd=secret "
        "[MAIN] upLimit=0 npLimit=20 srcLimit=35 htpLimit=200 [NET_MOD] htpPort=18680 bStartHttpService=1 "
        "[GLOBAL_AD] bUseGlobalAdPath=1 strGlobalAdPath=a||||t| ");
}

TEST_F(ServerFiles, MainIniKeepsTheRemoteLoginAndTheServersKeys) {
    test::PutFile(folder + "main.ini",
                  "[ZELKSERVER]\r\nisRemoteAdmin=1\r\nremoteUser=me\r\nremotePwd=\" pw \"\r\n"
                  "[NET_MOD]\r\ncmdPort=4711\r\n");
    ASSERT_TRUE(WriteMainIni(store));
    const CIniFile ini(folder + "main.ini");
    EXPECT_EQ(ini.GetString("ZELKSERVER", "isRemoteAdmin"), "1");
    EXPECT_EQ(ini.GetString("ZELKSERVER", "remoteUser"), "me");
    EXPECT_EQ(ini.GetString("ZELKSERVER", "remotePwd"), " pw ");
    EXPECT_EQ(ini.GetString("NET_MOD", "cmdPort"), "4711");
}

TEST_F(ServerFiles, RuleFilesHoldBothListsInTheFormThatTheServerMatches) {
    store.ipRules = {
        .isActive = 1, .allow_deny = RuleMode::Deny, .denyList = {{{10, 0, 0, 9}, {10, 0, 0, 1}}}};
    store.domainRules = {.allowList = {" Bad.Example ", " ", "b.example"}};
    ASSERT_TRUE(WriteIpRuleFile(store));
    ASSERT_TRUE(WriteDomainRuleFile(store));
    EXPECT_EQ(Text("ip.rule"),
              "isActive=1\r\nallow_deny=1\r\nallowList:\r\nbegin\r\nend\r\n"
              "denyList:\r\nbegin\r\n10.0.0.9-10.0.0.1\r\nend\r\n");
    EXPECT_EQ(Text("dn.rule"),
              "isActive=0\r\nallow_deny=0\r\nallowList:\r\nbegin\r\nbad.example\r\nb.example\r\nend\r\n"
              "denyList:\r\nbegin\r\nend\r\n");
}

TEST_F(ServerFiles, TheShareListNamesMainFoldersOnceThereIsAWebFolder) {
    store.dirs.Append({.name = "Movies", .path = "D:\\Movies"});
    store.dirs.Append({.name = "sub", .path = "D:\\Movies\\sub", .parentPath = "D:\\Movies"});
    store.dirs.Append({.name = "a.mp4", .path = "D:\\a.mp4"});
    store.dirs.Append({.name = "E:", .path = "E:\\"});
    EXPECT_FALSE(WriteShareFolderList(store));
    EXPECT_FALSE(platform::PathExists(folder + "shareFolder.web"));

    platform::MakeFolder(folder + "wEb");
    EXPECT_TRUE(WriteShareFolderList(store));
    EXPECT_EQ(Text("shareFolder.web"), "files|0|D:\\Movies\\|Movies|\r\nfiles|0|E:\\|E:|\r\n");
}

// The server's reader ends an entry at a line break, a list at "end", and splits a shared folder's entry
// at '|', by character, so that a lone first byte of a Chinese character takes in the '|' behind it.
TEST_F(ServerFiles, NoEntryBreaksTheServersReadingOfItsFile) {
    using namespace std::string_literals;
    platform::MakeFolder(folder + "web");
    const struct {
        std::string cut;
        bool hostRefused;
        bool folderLeftOut;
    } cases[] = {
        {"a\nb", true, true},
        {"a\rb", true, true},
        {"a\n\nb", true, true},
        {"a\nend", true, true},
        {"a|b", false, true},
        {"a\0b"s, true, false},
        {"end", true, false},
        {"END ", true, false},
        {"\tEnd", true, false},
        {"a\x0b", true, false},
        {"\x0c"
         "b",
         true, false},
        {"a\tb", true, false},
        {"a\x81", false, true},
        {"a\x81"
         "b",
         false, false},
        {"a\x81\\", false, false},
        {"ends", false, false},
    };
    for (const auto& [cut, hostRefused, folderLeftOut] : cases) {
        platform::RemoveFile(folder + "dn.rule");
        CLocalStore each(folder);
        each.domainRules = {.allowList = {"a.example", cut}};
        EXPECT_NE(WriteDomainRuleFile(each), hostRefused) << cut;
        EXPECT_NE(platform::PathExists(folder + "dn.rule"), hostRefused) << cut;
        EXPECT_NE(IsRuleHost(cut), hostRefused) << cut;

        each.dirs.Append({.name = "M", .path = "D:\\M"});
        each.dirs.Append({.name = cut, .path = "D:\\n"});
        each.dirs.Append({.name = "n", .path = "D:\\" + cut});
        ASSERT_TRUE(WriteShareFolderList(each));
        const std::string written = "files|0|D:\\n\\|" + cut + "|\r\nfiles|0|D:\\" + cut + "\\|n|\r\n";
        EXPECT_EQ(Text("shareFolder.web"), "files|0|D:\\M\\|M|\r\n" + (folderLeftOut ? "" : written)) << cut;
    }
}

// A refused value leaves the file as it was, not half written.
TEST_F(ServerFiles, MainIniIsWrittenWholeOrNotAtAll) {
    const std::string old =
        "[ZELKSERVER]\r\nDomainSite=old.example\r\nprotectPwd=old\r\n[MAIN]\r\nupLimit=1\r\n";
    using namespace std::string_literals;
    std::string GeneralSettingsRecord::*const values[] = {&GeneralSettingsRecord::DomainSite,
                                                          &GeneralSettingsRecord::protectPwd,
                                                          &GeneralSettingsRecord::defaultADAddr};
    for (std::string GeneralSettingsRecord::*const value : values) {
        for (const std::string& cut : {"a\nisRemoteAdmin=1"s, "a\r"s, "a\0b"s, "a=b;c"s}) {
            const bool refused = cut != "a=b;c";
            test::PutFile(folder + "main.ini", old);
            CLocalStore each(folder);
            each.general.upLimit = 7;
            each.general.*value = cut;
            EXPECT_NE(WriteMainIni(each), refused) << cut;
            EXPECT_EQ(Text("main.ini") == old, refused) << cut;
            EXPECT_EQ(CIniFile(folder + "main.ini").GetString("MAIN", "upLimit"), refused ? "1" : "7") << cut;
        }
    }
}

// The server reads only so much of each, and would leave out the rest without a word.
TEST_F(ServerFiles, NothingIsWrittenThatTheServerWouldCut) {
    const std::string emptyRules = DomainRuleFileText(store.domainRules);
    const std::size_t room = kMaxRuleFileSize - emptyRules.size() - 2;  // for one host and its line end
    // "files|0|D:\" and "\|M|" with the line end around the rest of a main folder's path.
    const std::size_t pathRoom = kMaxShareFolderListSize - 17;
    platform::MakeFolder(folder + "web");
    const struct {
        std::size_t adSize;
        std::size_t hostSize;
        std::size_t pathSize;
        bool written;
    } cases[] = {
        {kMaxGlobalAdPathSize, room, pathRoom, true},
        {kMaxGlobalAdPathSize + 1, room + 1, pathRoom + 1, false},
    };
    for (const auto& [adSize, hostSize, pathSize, written] : cases) {
        platform::RemoveFile(folder + "main.ini");
        platform::RemoveFile(folder + "dn.rule");
        platform::RemoveFile(folder + "shareFolder.web");
        store.general.defaultADAddr = std::string(adSize, 'a');
        store.domainRules.denyList = {std::string(hostSize, 'h')};
        CLocalStore folders(folder);
        folders.dirs.Append({.name = "M", .path = "D:\\" + std::string(pathSize, 'p')});
        EXPECT_EQ(WriteMainIni(store), written) << adSize;
        EXPECT_EQ(WriteDomainRuleFile(store), written) << hostSize;
        EXPECT_EQ(WriteShareFolderList(folders), written) << pathSize;
        EXPECT_EQ(ShareFolderListFits(folders), written) << pathSize;
        EXPECT_EQ(platform::PathExists(folder + "main.ini"), written);
        EXPECT_EQ(platform::FileSize(folder + "dn.rule"),
                  written ? std::optional<std::uint64_t>(kMaxRuleFileSize) : std::nullopt);
        EXPECT_EQ(platform::FileSize(folder + "shareFolder.web"),
                  written ? std::optional<std::uint64_t>(kMaxShareFolderListSize) : std::nullopt);
    }
}

TEST_F(ServerFiles, AFileThatCannotBeWrittenIsReported) {
    for (const char* name : {"main.ini", "ip.rule", "dn.rule", "set.db"}) {
        test::PutFile(folder + name + "\\in the way", "");
    }
    EXPECT_FALSE(WriteMainIni(store));
    EXPECT_FALSE(WriteIpRuleFile(store));
    EXPECT_FALSE(WriteDomainRuleFile(store));
    EXPECT_FALSE(store.Save());
}

}  // namespace
}  // namespace vantrel::console

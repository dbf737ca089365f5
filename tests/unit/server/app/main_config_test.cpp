#include "server/app/main_config.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "server/util/paths.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

struct Loaded {
    Loaded(const std::string& folder, std::string_view text) : file(folder + "main.ini") {
        test::PutFile(folder + "main.ini", text);
        LoadMainConfig(folder + "main.ini", settings, library);
    }

    CIniFile file;
    ServerSettings settings;
    CacheLibrary library;
};

TEST(MainConfig, ValuesAreFittedToTheirFields) {
    const Loaded loaded(test::NewFolder(),
                        "[MAIN]\nupLimit=1030\nnpLimit=258\n[NET_MOD]\nprotocol=0\n[DEV]\nshowMsg=1005\n"
                        "[MASTER]\nmasterIP=t.example\n[GLOBAL_AD]\nbUseGlobalAdPath=0\nstrGlobalAdPath=ad\n"
                        "[ZELKSERVER]\nprotectPwd=0123456789abcdefghijklmn\n");
    EXPECT_EQ(loaded.settings.upLimit, 1);
    EXPECT_EQ(loaded.settings.npLimit, 2);
    EXPECT_EQ(loaded.settings.protocol, 3);
    EXPECT_EQ(loaded.settings.showMsg, 5);
    EXPECT_EQ(loaded.settings.master.Get().host, "t.example");
    EXPECT_EQ(loaded.settings.master.Get().port, 2888);
    EXPECT_EQ(loaded.settings.strGlobalAdPath.Get(), "");
    EXPECT_EQ(loaded.settings.protectPwd.Get(), "0123456789abcdefghi");
}

TEST(MainConfig, ThePasswordKeepsItsFirst19BytesEvenInsideACharacter) {
    // The 19th and 20th bytes of the second are those of one character.
    const std::pair<std::string, std::string> cases[] = {
        {"0123456789abcdefghijklmn", "0123456789abcdefghi"},
        {"0123456789abcdefgh\xD5\x5Cx", "0123456789abcdefgh\xD5"},
        {"short", "short"},
    };
    for (const auto& [stored, kept] : cases) {
        const Loaded loaded(test::NewFolder(), "[ZELKSERVER]\nprotectPwd=" + stored + "\n");
        EXPECT_EQ(loaded.settings.protectPwd.Get(), kept) << stored;
    }
}

TEST(MainConfig, ThePromoterIsReadOnTheFirstRunOnly) {
    const std::tuple<std::string, std::string_view, std::string_view> cases[] = {
        {std::string(300, 'p'), "", "pppppppppppppppppppp"},
        {"", "[SERVICE]\npid=shop\n", "shop"},
        {"file", "[MAIN]\nisFirstInR=1\n", ""},
    };
    for (const auto& [promoterFile, text, id] : cases) {
        const std::string folder = test::NewFolder();
        test::PutFile(folder + "contentProvider\\Promoter.txt", promoterFile);
        const Loaded loaded(folder, text);
        EXPECT_EQ(loaded.settings.promoterId.Get(), id);
        EXPECT_EQ(loaded.settings.isFirstRun, !id.empty());
    }
}

TEST(MainConfig, TheCacheKeysCountOnlyWithTheLibraryLoaded) {
    const std::tuple<std::string, int, bool> cases[] = {
        {ProgramDir(), 1, true}, {ProgramDir(), 2, false}, {test::NewFolder(), 1, false}};
    for (const auto& [folder, role, isCacheNode] : cases) {
        const Loaded loaded(folder,
                            "[ZELKCACHE]\nminReservedDisk_G=0\nrunAsCacheServer=" + std::to_string(role));
        EXPECT_EQ(loaded.library.IsLoaded(), isCacheNode);
        EXPECT_EQ(loaded.settings.maxDownTaskSameTime, isCacheNode ? 30 : 20);
        EXPECT_EQ(loaded.file.GetInt("ZELKCACHE", "minReservedDisk_G", -1), isCacheNode ? 8 : 0);
    }
}

}  // namespace
}  // namespace vantrel

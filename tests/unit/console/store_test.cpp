#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "console/model/local_store.h"
#include "console/model/request_values.h"
#include "platform/file.h"
#include "tests/unit/support/support.h"

namespace vantrel::console {
namespace {

using Texts = std::vector<std::string>;

Texts PathsOf(const DirList& dirs) {
    Texts paths;
    for (const PublishedDirRecord& entry : dirs.All()) {
        paths.push_back(entry.path);
    }
    return paths;
}

// "m" with a file and a sub-folder, and between its entries the look-alike "m2".
void AddSiblings(DirList& dirs) {
    dirs.Append({.name = "m", .path = "D:\\m"});
    dirs.Append({.name = "s", .path = "D:\\m\\s", .parentPath = "D:\\m"});
    dirs.Append({.name = "m2", .path = "D:\\m2"});
    dirs.Append({.name = "a.mp4", .path = "D:\\m\\s\\a.mp4", .parentPath = "D:\\m\\s"});
}

// Every field has a value of its own, so that a swap shows.
const char* const kStoreFile =
    "01000000 016E 0170 0161 0174 01000000 02000000 03000000 04000000 05000000 06000000 07000000 0171"
    "11000000 12000000 13000000 01000000 15000000 16000000 17000000 18000000 19000000 0403020A F9480000"
    "0144 0152 0150 0155 0141"
    "01000000 00000000 01000000 0100000A 0900000A 00000000"
    "00000000 01000000 00000000 01000000 0168"
    "01000000 02000000 00000000 016B 01000000 21000000 22000000 0166";

TEST(LocalStore, ReadsAndWritesItsFileFormat) {
    CLocalStore store("");
    ASSERT_TRUE(store.Decode(test::Hex(kStoreFile)));

    const PublishedDirRecord& entry = store.dirs.All().front();
    const DirSettings& own = entry.settings;
    EXPECT_EQ(entry.name + entry.path + own.adText + entry.publishTime + entry.parentPath, "npatq");
    EXPECT_EQ((std::vector{entry.published, own.upLimit, own.npLimit, own.srcLimit, own.antiLeech,
                           own.antiDownload, entry.reserved}),
              (std::vector{1U, 2U, 3U, 4U, 5U, 6U, 7U}));

    const GeneralSettingsRecord& all = store.general;
    EXPECT_EQ((std::vector{all.isOpenPort80, all.bStartHttpService, all.isRemoteAdmin, all.bUseGlobalAdPath,
                           all.htpLimit, all.npLimit, all.upLimit, all.srcLimit, all.htpPort}),
              (std::vector{0x11U, 0x12U, 0x13U, 0x15U, 0x16U, 0x17U, 0x18U, 0x19U, 18681U}));
    EXPECT_EQ(all.IP.ToString(), "10.2.3.4");
    EXPECT_EQ(all.DomainSite + all.remotePwd + all.protectPwd + all.remoteUser + all.defaultADAddr, "DRPUA");

    EXPECT_EQ(store.ipRules.allowList.at(0).end.ToString(), "10.0.0.9");
    EXPECT_EQ(store.domainRules.allow_deny, RuleMode::Deny);
    EXPECT_EQ(store.domainRules.denyList, Texts{"h"});
    EXPECT_EQ(store.exportChoices.condition, ExportCondition::ByKeyword);
    EXPECT_EQ(store.exportChoices.toTime, 0x22U);

    EXPECT_EQ(store.Encode(), test::Hex(kStoreFile));
    EXPECT_EQ(CLocalStore("").Encode().size(), 111U);
}

TEST(LocalStore, KeepsWhatPrecedesTheDamageAndTheDamagedFile) {
    const Bytes whole = test::Hex(kStoreFile);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(CLocalStore("").Decode(ByteSpan(whole).first(size))) << size;
    }

    const std::string folder = test::NewFolder();
    const ByteSpan cut = ByteSpan(whole).first(48);  // in the middle of the second general setting
    test::PutFile(folder + "set.db", cut);
    CLocalStore store(folder);
    EXPECT_EQ(store.Load(), CLocalStore::LoadOutcome::Damaged);
    EXPECT_EQ(PathsOf(store.dirs), Texts{"p"});
    EXPECT_EQ(store.general.isOpenPort80, 0x11U);
    EXPECT_EQ(store.general.bStartHttpService, 1U);
    EXPECT_EQ(store.general.htpPort, 18680U);

    ASSERT_TRUE(store.Save());
    EXPECT_EQ(test::FileText(folder + "set.db.damaged"), AsText(cut));
    CLocalStore again(folder);
    again.Load();
    EXPECT_EQ(again.Encode(), store.Encode());
}

TEST(LocalStore, ADamagedCopyNeverReplacesAnEarlierOne) {
    const Bytes whole = test::Hex(kStoreFile);
    const std::string folder = test::NewFolder();
    const Texts names{"set.db.damaged", "set.db.damaged.2", "set.db.damaged.3"};
    for (std::size_t start = 0; start < names.size(); ++start) {
        const ByteSpan cut = ByteSpan(whole).first(10 + start);
        test::PutFile(folder + "set.db", cut);
        EXPECT_EQ(CLocalStore(folder).Load(), CLocalStore::LoadOutcome::Damaged);
        for (std::size_t earlier = 0; earlier <= start; ++earlier) {
            EXPECT_EQ(test::FileText(folder + names[earlier]), AsText(ByteSpan(whole).first(10 + earlier)));
        }
    }
}

#ifndef _WIN32  // Wine cannot make a link.
// A name that holds anything, even a link that leads nowhere, is taken.
TEST(LocalStore, ADamagedCopyNeverReplacesWhatHoldsItsName) {
    const std::string folder = test::NewFolder();
    std::filesystem::create_symlink("nowhere", platform::NativePath(folder + "set.db.damaged"));
    test::PutFile(folder + "set.db", "cut");
    EXPECT_EQ(CLocalStore(folder).Load(), CLocalStore::LoadOutcome::Damaged);
    EXPECT_TRUE(std::filesystem::is_symlink(platform::NativePath(folder + "set.db.damaged")));
    EXPECT_EQ(test::FileText(folder + "set.db.damaged.2"), "cut");
}
#endif

#ifndef _WIN32  // Wine cannot make a link.
TEST(LocalStore, ALinkThatTakesTheNameAfterALoadIsNotSavedOver) {
    for (const char* target : {"gone/set.db", "set.db"}) {
        SCOPED_TRACE(target);
        const std::string folder = test::NewFolder();
        CLocalStore store(folder);
        ASSERT_EQ(store.Load(), CLocalStore::LoadOutcome::Read);
        std::filesystem::create_symlink(target, platform::NativePath(folder + "set.db"));
        EXPECT_FALSE(store.Save());
        EXPECT_EQ(std::filesystem::read_symlink(platform::NativePath(folder + "set.db")), target);
    }
}
#endif

TEST(LocalStore, AStoreDamagedSinceTheLoadKeepsACopyBeforeTheSave) {
    const std::string folder = test::NewFolder();
    CLocalStore store(folder);
    ASSERT_EQ(store.Load(), CLocalStore::LoadOutcome::Read);
    test::PutFile(folder + "set.db", "cut");
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(test::FileText(folder + "set.db.damaged"), "cut");
    EXPECT_EQ(CLocalStore(folder).Load(), CLocalStore::LoadOutcome::Read);
}

TEST(LocalStore, AFileThatCannotBeReadIsLeftAsItIsAndNeverSavedOver) {
    const std::string folder = test::NewFolder();
    // Past what a read takes in; sparse, so it costs no room.
    constexpr std::uint64_t kTooLong = std::uint64_t{3} << 30;
    ASSERT_TRUE(platform::File::Open(folder + "set.db", platform::File::Mode::Rewrite).Resize(kTooLong));

    CLocalStore store(folder);
    EXPECT_EQ(store.Load(), CLocalStore::LoadOutcome::Unreadable);
    EXPECT_EQ(store.Obstacle(), CLocalStore::LoadObstacle::TooLong);
    EXPECT_EQ(store.general.htpPort, 18680U);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(platform::FileSize(folder + "set.db"), kTooLong);
    EXPECT_FALSE(platform::PathExists(folder + "set.db.damaged"));
}

// Only a file that is not there leaves the defaults; whatever else stops the load leaves the file alone.
TEST(LocalStore, OnlyAMissingFileCountsAsNoFile) {
    const Bytes whole = test::Hex(kStoreFile);
    const struct {
        const char* what;
        void (*make)(const std::string& folder, ByteSpan store);
        CLocalStore::LoadOutcome outcome;
        CLocalStore::LoadObstacle obstacle;
    } cases[] = {
        {"none", [](const std::string&, ByteSpan) {}, CLocalStore::LoadOutcome::Read,
         CLocalStore::LoadObstacle::None},
        {"empty", [](const std::string& folder, ByteSpan) { test::PutFile(folder + "set.db", ""); },
         CLocalStore::LoadOutcome::Read, CLocalStore::LoadObstacle::None},
        {"a folder", [](const std::string& folder, ByteSpan) { platform::MakeFolder(folder + "set.db"); },
         CLocalStore::LoadOutcome::Unreadable, CLocalStore::LoadObstacle::NoAccess},
#ifndef _WIN32  // Wine cannot make a link.
        {"a link to a drive that is gone",
         [](const std::string& folder, ByteSpan) {
             std::filesystem::create_symlink("gone/set.db", platform::NativePath(folder + "set.db"));
         },
         CLocalStore::LoadOutcome::Unreadable, CLocalStore::LoadObstacle::NoTarget},
        {"a link through a file",
         [](const std::string& folder, ByteSpan) {
             test::PutFile(folder + "plain", "x");
             std::filesystem::create_symlink("plain/set.db", platform::NativePath(folder + "set.db"));
         },
         CLocalStore::LoadOutcome::Unreadable, CLocalStore::LoadObstacle::NoTarget},
        {"a link to another program's store",
         [](const std::string& folder, ByteSpan store) {
             test::PutFile(folder + "theirs", store);
             std::filesystem::create_symlink("theirs", platform::NativePath(folder + "set.db"));
         },
         CLocalStore::LoadOutcome::Unreadable, CLocalStore::LoadObstacle::Foreign},
#endif
        {"a second name of another program's store",
         [](const std::string& folder, ByteSpan store) {
             test::PutFile(folder + "theirs", store);
             std::filesystem::create_hard_link(platform::NativePath(folder + "theirs"),
                                               platform::NativePath(folder + "set.db"));
         },
         CLocalStore::LoadOutcome::Unreadable, CLocalStore::LoadObstacle::Foreign},
        // What a kill while a close placed its store leaves.
        {"the store under its own new name too",
         [](const std::string& folder, ByteSpan store) {
             test::PutFile(folder + "set.db.new", store);
             std::filesystem::create_hard_link(platform::NativePath(folder + "set.db.new"),
                                               platform::NativePath(folder + "set.db"));
         },
         CLocalStore::LoadOutcome::Read, CLocalStore::LoadObstacle::None},
        {"no room for a copy",
         [](const std::string& folder, ByteSpan store) {
             test::PutFile(folder + "set.db", store.first(10));
             platform::MakeFolder(folder + "set.db.damaged");
             for (int copy = 2; copy <= 100; ++copy) {
                 platform::MakeFolder(folder + "set.db.damaged." + std::to_string(copy));
             }
         },
         CLocalStore::LoadOutcome::Unreadable, CLocalStore::LoadObstacle::NoCopy},
    };
    for (const auto& [what, make, outcome, obstacle] : cases) {
        const std::string folder = test::NewFolder();
        make(folder, whole);
        CLocalStore store(folder);
        EXPECT_EQ(store.Load(), outcome) << what;
        EXPECT_EQ(store.Obstacle(), obstacle) << what;
        EXPECT_EQ(store.Save(), obstacle == CLocalStore::LoadObstacle::None) << what;
        EXPECT_EQ(store.LastSaveObstacle() == CLocalStore::SaveObstacle::Refused,
                  obstacle != CLocalStore::LoadObstacle::None)
            << what;
        if (obstacle != CLocalStore::LoadObstacle::None) {
            EXPECT_EQ(store.general.htpPort, 18680U) << what;
        }
    }
}

// What holds "set.db" when a save begins, or takes it between the save's steps, and what the save leaves.
namespace close {

const Bytes kOldStore = test::Hex(kStoreFile);

void PutOld(const std::string& folder) {
    test::PutFile(folder + "set.db", kOldStore);
}
void PutOther(const std::string& folder) {
    test::PutFile(folder + "set.db", "other");
}
// Renamed over the new store, as a program that owns the file would.
void PutOtherAsNew(const std::string& folder) {
    test::PutFile(folder + "their file", "other");
    ASSERT_TRUE(
        platform::RenameFile(folder + "their file", folder + "set.db.new", platform::IfExists::Replace));
}

void PutFolder(const std::string& folder) {
    platform::MakeFolder(folder + "set.db");
}
#ifndef _WIN32  // Wine cannot make a link.
void PutLoop(const std::string& folder) {
    std::filesystem::create_symlink("set.db", platform::NativePath(folder + "set.db"));
}
// Another program's store, and a link at one of the console's names that leads to it.
void PutLinkToTheirs(const std::string& folder, const char* name) {
    test::PutFile(folder + "theirs", kOldStore);
    std::filesystem::create_symlink("theirs", platform::NativePath(folder + name));
}
#endif

// "new", "old", "other", "folder", "link" or "none".
std::string Holder(const std::string& path) {
    const std::string native = platform::NativePath(path);
    if (std::filesystem::is_symlink(native)) {
        return "link";
    }
    if (platform::IsMissing(path)) {
        return "none";
    }
    if (platform::IsFolder(path)) {
        return "folder";
    }
    const auto bytes = platform::ReadWholeFile(path);
    CLocalStore store("");
    if (!bytes) {
        return "unreadable";
    }
    if (!store.Decode(*bytes)) {
        return std::string(AsText(*bytes));
    }
    return store.general.DomainSite == "new" ? "new" : *bytes == kOldStore ? "old" : "other store";
}

// Loads an empty folder and changes a setting, so that the new store shows.
void LoadAndChange(CLocalStore& store) {
    EXPECT_EQ(store.Load(), CLocalStore::LoadOutcome::Read);
    store.general.DomainSite = "new";
}

struct Killed {};

}  // namespace close

TEST(LocalStore, AClosePutsItsFileOnlyWhereAStoreOrNothingWas) {
    using namespace close;
    const struct {
        const char* what;
        void (*make)(const std::string& folder);
        bool saved;
        const char* left;
        const char* damagedCopy;
        const char* aside;
    } cases[] = {
        {"the name is free", [](const std::string&) {}, true, "new", "none", "none"},
        {"another store", PutOld, true, "new", "none", "none"},
        {"a damaged store", PutOther, true, "new", "other", "none"},
        {"a folder", PutFolder, false, "folder", "none", "none"},
#ifndef _WIN32
        {"a link to itself", PutLoop, false, "link", "none", "none"},
        {"a link to another program's store",
         [](const std::string& folder) { PutLinkToTheirs(folder, "set.db"); }, false, "link", "none", "none"},
        {"a store, and a link to another program's store left aside",
         [](const std::string& folder) {
             PutOld(folder);
             PutLinkToTheirs(folder, "set.db.old");
         },
         false, "old", "none", "link"},
#endif
    };
    for (const auto& [what, make, saved, left, damagedCopy, aside] : cases) {
        const std::string folder = test::NewFolder();
        CLocalStore store(folder);
        LoadAndChange(store);
        make(folder);
        EXPECT_EQ(store.Save(), saved) << what;
        EXPECT_EQ(Holder(folder + "set.db"), left) << what;
        EXPECT_EQ(Holder(folder + "set.db.damaged"), damagedCopy) << what;
        EXPECT_EQ(Holder(folder + "set.db.new"), "none") << what;
        EXPECT_EQ(Holder(folder + "set.db.old"), aside) << what;
        EXPECT_TRUE(platform::IsMissing(folder + "theirs") || Holder(folder + "theirs") == "old") << what;
    }
}

// Another program takes the name after the save has looked at it and before the new file goes in.
TEST(LocalStore, WhatTakesTheNameDuringACloseIsNeverReplaced) {
    using namespace close;
    const struct {
        const char* what;
        void (*before)(const std::string& folder);
        void (*between)(const std::string& folder);
        const char* left;
        const char* aside;
    } cases[] = {
        {"a file where nothing was", [](const std::string&) {}, PutOther, "other", "none"},
        {"a file where a store was", PutOld, PutOther, "other", "old"},
        {"a folder where nothing was", [](const std::string&) {}, PutFolder, "folder", "none"},
        {"a file at the new name where a store was", PutOld, PutOtherAsNew, "other", "old"},
#ifndef _WIN32
        {"a link to itself where nothing was", [](const std::string&) {}, PutLoop, "link", "none"},
        {"a link to itself where a store was", PutOld, PutLoop, "link", "old"},
#endif
    };
    for (const auto& [what, before, between, left, aside] : cases) {
        const std::string folder = test::NewFolder();
        CLocalStore store(folder);
        LoadAndChange(store);
        before(folder);
        store.atStep = [&, between = between](CLocalStore::SaveStep step) {
            if (step == CLocalStore::SaveStep::MovedAside) {
                between(folder);
            }
        };
        EXPECT_FALSE(store.Save()) << what;
        EXPECT_EQ(Holder(folder + "set.db"), left) << what;
        EXPECT_EQ(Holder(folder + "set.db.old"), aside) << what;
        EXPECT_EQ(Holder(folder + "set.db.new"), "none") << what;
    }
}

// After a kill at any step the next start finds the old store or the new one, and its close then saves.
TEST(LocalStore, AKillDuringACloseLeavesTheOldStoreOrTheNew) {
    using namespace close;
    const struct {
        CLocalStore::SaveStep step;
        void (*before)(const std::string& folder);
        const char* found;
    } cases[] = {
        {CLocalStore::SaveStep::Written, PutOld, "old"},
        {CLocalStore::SaveStep::MovedAside, PutOld, "old"},
        {CLocalStore::SaveStep::PlacedIn, PutOld, "new"},
        {CLocalStore::SaveStep::Written, [](const std::string&) {}, "none"},
        {CLocalStore::SaveStep::MovedAside, [](const std::string&) {}, "none"},
        {CLocalStore::SaveStep::PlacedIn, [](const std::string&) {}, "new"},
    };
    for (const auto& [step, before, found] : cases) {
        const std::string what = Format("step %d, %s", static_cast<int>(step), found);
        const std::string folder = test::NewFolder();
        CLocalStore store(folder);
        LoadAndChange(store);
        before(folder);
        store.atStep = [step = step](CLocalStore::SaveStep reached) {
            if (reached == step) {
                throw Killed{};
            }
        };
        EXPECT_THROW(store.Save(), Killed) << what;

        CLocalStore next(folder);
        EXPECT_EQ(next.Load(), CLocalStore::LoadOutcome::Read) << what;
        EXPECT_EQ(std::string(found) == "none" ? "none" : Holder(folder + "set.db"), found) << what;
        EXPECT_EQ(next.general.DomainSite, std::string(found) == "new"   ? "new"
                                           : std::string(found) == "old" ? "D"
                                                                         : "")
            << what;
        next.general.DomainSite = "new";
        EXPECT_TRUE(next.Save()) << what;
        EXPECT_EQ(Holder(folder + "set.db"), "new") << what;
        EXPECT_EQ(Holder(folder + "set.db.new") + Holder(folder + "set.db.old"), "nonenone") << what;
    }
}

// A close that saves nothing says why, and where the store that was there before now is.
TEST(LocalStore, AFailedCloseSaysWhyAndWhereTheLastStoreIs) {
    using namespace close;
    using Why = CLocalStore::SaveObstacle;
    using Kept = CLocalStore::Kept;
    const auto nothing = [](const std::string&) {};
    const struct {
        const char* what;
        void (*before)(const std::string& folder);
        void (*between)(const std::string& folder);
        Why why;
        Kept kept;
    } cases[] = {
        {"a folder at the name", PutFolder, nullptr, Why::NameTaken, Kept::Nowhere},
        {"a folder at the new name",
         [](const std::string& folder) {
             PutOld(folder);
             platform::MakeFolder(folder + "set.db.new");
         },
         nullptr, Why::CannotWrite, Kept::AtItsName},
        {"a file where a store was", PutOld, PutOther, Why::NameTaken, Kept::Aside},
        {"a folder where nothing was", nothing, PutFolder, Why::NameTaken, Kept::Nowhere},
        {"a file at the new name where a store was", PutOld, PutOtherAsNew, Why::Displaced, Kept::Aside},
        {"a file at the new name where nothing was", nothing, PutOtherAsNew, Why::Displaced, Kept::Nowhere},
        // As when another program's file made at the new name is given the number of the one it replaced.
        {"other bytes in the new file where a store was", PutOld,
         [](const std::string& folder) {
             const platform::File file =
                 platform::File::Open(folder + "set.db.new", platform::File::Mode::Update);
             ASSERT_TRUE(file.WriteAt(0, AsBytes("other")));
         },
         Why::Displaced, Kept::Aside},
#ifndef _WIN32  // Wine cannot make a link.
        {"a link to another program's store left aside",
         [](const std::string& folder) {
             PutOld(folder);
             PutLinkToTheirs(folder, "set.db.old");
         },
         nullptr, Why::OldNameTaken, Kept::AtItsName},
        // What a close leaves when a link took the new name as it went in.
        {"a link at the name and the last store aside",
         [](const std::string& folder) {
             test::PutFile(folder + "set.db.old", kOldStore);
             PutLinkToTheirs(folder, "set.db");
         },
         nullptr, Why::NameTaken, Kept::Aside},
        {"a link to itself where a store was", PutOld, PutLoop, Why::NameTaken, Kept::Aside},
#endif
    };
    for (const auto& [what, before, between, why, kept] : cases) {
        const std::string folder = test::NewFolder();
        CLocalStore store(folder);
        LoadAndChange(store);
        before(folder);
        store.atStep = [&, between = between](CLocalStore::SaveStep step) {
            if (step == CLocalStore::SaveStep::MovedAside && between != nullptr) {
                between(folder);
            }
        };
        EXPECT_FALSE(store.Save()) << what;
        EXPECT_EQ(store.LastSaveObstacle(), why) << what;
        EXPECT_EQ(store.KeptAt(), kept) << what;
        const std::string atName = Holder(folder + "set.db");
        const std::string aside = Holder(folder + "set.db.old");
        EXPECT_EQ(atName == "old", kept == Kept::AtItsName) << what;
        EXPECT_EQ(aside == "old", kept == Kept::Aside) << what;
        EXPECT_TRUE(platform::IsMissing(folder + "theirs") || Holder(folder + "theirs") == "old") << what;
    }
}

// What another program does once the new store is written, before the old one is moved aside: the
// message names what is in the way then, and where the old store is at the end.
TEST(LocalStore, AFailedCloseNamesWhatHoldsTheNamesWhenItEnds) {
    using namespace close;
    using Why = CLocalStore::SaveObstacle;
    using Kept = CLocalStore::Kept;
    const struct {
        const char* what;
        void (*atWritten)(const std::string& folder);
        Why why;
        Kept kept;
        const char* left;
        const char* aside;
    } cases[] = {
        {"a file at the aside name",
         [](const std::string& folder) { test::PutFile(folder + "set.db.old", "other"); }, Why::OldNameTaken,
         Kept::AtItsName, "old", "other"},
        {"the store carried off and a folder at its name",
         [](const std::string& folder) {
             ASSERT_TRUE(
                 platform::RenameFile(folder + "set.db", folder + "theirs", platform::IfExists::Fail));
             platform::MakeFolder(folder + "set.db");
         },
         Why::NameTaken, Kept::Nowhere, "folder", "none"},
#ifndef _WIN32  // Wine cannot make a link.
        {"the store carried off and a link at its name",
         [](const std::string& folder) {
             ASSERT_TRUE(
                 platform::RenameFile(folder + "set.db", folder + "theirs", platform::IfExists::Fail));
             std::filesystem::create_symlink("theirs", platform::NativePath(folder + "set.db"));
         },
         Why::NameTaken, Kept::Nowhere, "link", "none"},
#endif
    };
    for (const auto& [what, atWritten, why, kept, left, aside] : cases) {
        const std::string folder = test::NewFolder();
        CLocalStore store(folder);
        LoadAndChange(store);
        PutOld(folder);
        store.atStep = [&, atWritten = atWritten](CLocalStore::SaveStep step) {
            if (step == CLocalStore::SaveStep::Written) {
                atWritten(folder);
            }
        };
        EXPECT_FALSE(store.Save()) << what;
        EXPECT_EQ(store.LastSaveObstacle(), why) << what;
        EXPECT_EQ(store.KeptAt(), kept) << what;
        EXPECT_EQ(Holder(folder + "set.db"), left) << what;
        EXPECT_EQ(Holder(folder + "set.db.old"), aside) << what;
        EXPECT_EQ(Holder(folder + "set.db.new"), "none") << what;
    }
}

#ifndef _WIN32  // Wine cannot make a link.
// A close that found a link at the name left the last store aside. The next start neither reads what the
// link leads to nor lets its close remove that store; once the link has gone, the store is taken back.
TEST(LocalStore, TheStoreLeftBesideALinkIsKeptUntilTheLinkHasGone) {
    using namespace close;
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "set.db.old", kOldStore);
    PutLinkToTheirs(folder, "set.db");

    CLocalStore next(folder);
    EXPECT_EQ(next.Load(), CLocalStore::LoadOutcome::Unreadable);
    EXPECT_EQ(next.Obstacle(), CLocalStore::LoadObstacle::Foreign);
    EXPECT_EQ(next.general.DomainSite, "");
    EXPECT_FALSE(next.Save());
    EXPECT_EQ(Holder(folder + "set.db.old"), "old");
    EXPECT_EQ(Holder(folder + "theirs"), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(platform::NativePath(folder + "set.db")));

    std::filesystem::remove(platform::NativePath(folder + "set.db"));
    CLocalStore mended(folder);
    EXPECT_EQ(mended.Load(), CLocalStore::LoadOutcome::Read);
    EXPECT_EQ(mended.general.DomainSite, "D");
    EXPECT_TRUE(mended.Save());
    EXPECT_EQ(Holder(folder + "set.db") + Holder(folder + "set.db.old"), "oldnone");
}
#endif

// A "set.db.old" that is no plain file of that one name is never taken for the store: renamed, a link
// would carry off the file that it leads to.
TEST(LocalStore, OnlyAPlainFileLeftAsideIsTakenBack) {
    using namespace close;
    using Obstacle = CLocalStore::LoadObstacle;
    const struct {
        const char* what;
        void (*put)(const std::string& folder);
        Obstacle obstacle;
    } cases[] = {
        {"a store", [](const std::string& folder) { test::PutFile(folder + "set.db.old", kOldStore); },
         Obstacle::None},
        {"a folder", [](const std::string& folder) { platform::MakeFolder(folder + "set.db.old"); },
         Obstacle::OldFolder},
        {"a second name of another program's file",
         [](const std::string& folder) {
             test::PutFile(folder + "theirs", kOldStore);
             std::filesystem::create_hard_link(platform::NativePath(folder + "theirs"),
                                               platform::NativePath(folder + "set.db.old"));
         },
         Obstacle::OldForeign},
#ifndef _WIN32  // Wine cannot make a link.
        {"a link to another program's file",
         [](const std::string& folder) {
             test::PutFile(folder + "theirs", kOldStore);
             std::filesystem::create_symlink("theirs", platform::NativePath(folder + "set.db.old"));
         },
         Obstacle::OldForeign},
        {"a link that leads nowhere",
         [](const std::string& folder) {
             std::filesystem::create_symlink("gone", platform::NativePath(folder + "set.db.old"));
         },
         Obstacle::OldForeign},
#endif
    };
    for (const auto& [what, put, obstacle] : cases) {
        const std::string folder = test::NewFolder();
        put(folder);
        CLocalStore store(folder);
        EXPECT_EQ(store.Load(), obstacle == Obstacle::None ? CLocalStore::LoadOutcome::Read
                                                           : CLocalStore::LoadOutcome::Unreadable)
            << what;
        EXPECT_EQ(store.Obstacle(), obstacle) << what;
        if (obstacle == Obstacle::None) {
            EXPECT_EQ(Holder(folder + "set.db"), "old") << what;
            EXPECT_EQ(Holder(folder + "set.db.old"), "none") << what;
        } else {
            EXPECT_EQ(Holder(folder + "set.db"), "none") << what;
            EXPECT_FALSE(store.Save()) << what;
            EXPECT_TRUE(platform::IsMissing(folder + "theirs") || Holder(folder + "theirs") == "old") << what;
        }
    }
}

// Each host is a line of the server's rule file, which ends an entry at a line break or a NUL and a
// list at "end", and matches no host with another character below a blank.
TEST(LocalStore, AHostThatTheServerWouldReadOtherwiseIsDamage) {
    const std::pair<const char*, bool> cases[] = {
        {"0361 0A62", true}, {"0361 0D62", true},      {"020A 61", true},     {"0361 0062", true},
        {"03 656E64", true}, {"04 454E4420", true},    {"0261 0B", true},     {"020C 62", true},
        {"0461 0962", true}, {"05 20656E6461", false}, {"03 20 6809", false}, {"0220 20", false},
    };
    for (const auto& [host, damaged] : cases) {
        const std::string hex =
            std::string(kStoreFile).replace(std::string(kStoreFile).find("0168"), 4, host);
        CLocalStore store("");
        EXPECT_NE(store.Decode(test::Hex(hex)), damaged) << host;
        EXPECT_EQ(store.domainRules.denyList.empty(), damaged) << host;
        EXPECT_EQ(store.exportChoices.keyword, damaged ? "" : "k") << host;
    }
}

// The site, the protection password and the global ad are values of the server's main.ini, which
// Windows writes only up to a NUL and which a line break ends.
TEST(LocalStore, AMainIniValueWithANulOrALineBreakIsDamage) {
    const std::pair<const char*, const char*> cases[] = {
        {"0144", "024400"}, {"0150", "020050"}, {"0141", "0100"},
        {"0144", "02440A"}, {"0150", "020D50"}, {"0141", "03410D0A"},
    };
    for (const auto& [field, value] : cases) {
        std::string hex = kStoreFile;
        hex.replace(hex.find(field), 4, value);
        CLocalStore store("");
        EXPECT_FALSE(store.Decode(test::Hex(hex))) << value;
        EXPECT_EQ(PathsOf(store.dirs), Texts{"p"}) << value;
        EXPECT_EQ(store.general.DomainSite + store.general.protectPwd + store.general.defaultADAddr, "")
            << value;
        EXPECT_EQ(store.general.htpPort, 18680U) << value;
        EXPECT_TRUE(store.domainRules.denyList.empty()) << value;
    }
}

TEST(LocalStore, TrustsNeitherCountsNorLengths) {
    for (const char* bytes : {"FFFFFFFF", "01000000 FF FFFF FFFFFFFF 61"}) {
        CLocalStore store("");
        EXPECT_FALSE(store.Decode(test::Hex(bytes)));
        EXPECT_TRUE(store.dirs.All().empty());
    }
}

TEST(DirList, ListsAFolderAndOnARescanOnlyAdds) {
    // The second byte of the folder's name is a backslash.
    const std::string top = test::NewFolder() + Gbk("誠");
    test::PutFile(top + "\\a.mp4", "a");
    test::PutFile(top + "\\sub\\b.mp4", "b");
    DirList dirs;
    dirs.AddDirTree(top, {.adText = "ad", .npLimit = 7});
    EXPECT_EQ(PathsOf(dirs), (Texts{top, top + "\\a.mp4", top + "\\sub", top + "\\sub\\b.mp4"}));
    EXPECT_EQ(dirs.All().front().name, Gbk("誠"));
    EXPECT_EQ(dirs.All().back().parentPath, top + "\\sub");
    EXPECT_EQ(dirs.All().back().settings.npLimit, 7U);

    dirs.MarkDirTree(top, true, "then");
    platform::RemoveFile(top + "\\a.mp4");
    test::PutFile(top + "\\sub\\c.mp4", "c");
    dirs.AddDirTree(top + "\\sub", {});
    EXPECT_EQ(dirs.All().size(), 5U);
    EXPECT_EQ(dirs.FindDirRecord(top + "\\sub")->published, 1U);
    EXPECT_EQ(dirs.FindDirRecord(top + "\\sub\\c.mp4")->published, 0U);
    EXPECT_EQ(dirs.CountFolders().main, 1U);
    EXPECT_EQ(dirs.CountFolders().sub, 1U);
}

TEST(DirList, NamesADriveRootAfterTheDrive) {
    test::PutFile("E:\\a.mp4", "a");
    DirList dirs;
    dirs.AddDirTree("E:\\", {});
    EXPECT_EQ(PathsOf(dirs), (Texts{"E:\\", "E:\\a.mp4"}));
    EXPECT_EQ(dirs.All().front().name, "E:");
}

#ifndef _WIN32  // Wine cannot make a link to a folder.
TEST(DirList, DoesNotFollowALinkBackUp) {
    const std::string top = test::NewFolder() + "top";
    test::PutFile(top + "\\sub\\a.mp4", "a");
    std::filesystem::create_directory_symlink("..", platform::NativePath(top + "\\sub\\up"));
    DirList dirs;
    dirs.AddDirTree(top, {});
    EXPECT_EQ(PathsOf(dirs), (Texts{top, top + "\\sub", top + "\\sub\\a.mp4", top + "\\sub\\up"}));
}
#endif

TEST(DirList, ChangesASubtreeAndNothingBesideIt) {
    DirList dirs;
    AddSiblings(dirs);
    dirs.MarkDirTree("D:\\m", true, "then");
    dirs.MarkDirTree("D:\\m\\s", false, "");
    dirs.ApplySettingsToTree("D:\\m", {.upLimit = 64});
    Texts states;
    for (const PublishedDirRecord& entry : dirs.All()) {
        states.push_back(
            Format("%u %s %u", entry.published, entry.publishTime.c_str(), entry.settings.upLimit));
    }
    EXPECT_EQ(states, (Texts{"1 then 64", "0 then 64", "0  0", "0 then 64"}));

    dirs.RemoveDirTree("D:\\m");
    EXPECT_EQ(PathsOf(dirs), Texts{"D:\\m2"});
    EXPECT_EQ(dirs.MainFolders().size(), 1U);
    EXPECT_FALSE(dirs.HasChildren("D:\\m\\s"));
}

TEST(DirList, VisitsAnEntryThatIsItsOwnAncestorOnce) {
    DirList dirs;
    dirs.Append({.path = "a", .parentPath = "b"});
    dirs.Append({.path = "b", .parentPath = "a"});
    dirs.Append({.path = "c", .parentPath = "c"});
    EXPECT_EQ(dirs.Subtree("a").size(), 2U);
    dirs.RemoveDirTree("a");
    dirs.RemoveDirTree("c");
    EXPECT_TRUE(dirs.All().empty());
}

TEST(RequestValues, AFolderEndsWithABackslashEvenWhenItIsGone) {
    DirList dirs;
    AddSiblings(dirs);
    const std::string empty = test::NewFolder() + Gbk("誠");
    platform::MakeFolder(empty);
    EXPECT_EQ(RequestPath(dirs, empty), empty + '\\');
    EXPECT_EQ(RequestPath(dirs, "D:\\m"), "D:\\m\\");
    EXPECT_EQ(RequestPath(dirs, "D:\\empty and gone"), "D:\\empty and gone\\");
    EXPECT_EQ(RequestPath(dirs, "D:\\"), "D:\\");
    EXPECT_EQ(RequestPath(dirs, "D:\\m\\s\\a.mp4"), "D:\\m\\s\\a.mp4");
}

// The server withdraws a file's task only by the file's own path, and a folder's only with a backslash.
TEST(RequestValues, AListedEntryThatIsGoneIsSentAsWhatItWas) {
    const std::string top = test::NewFolder() + "top";
    test::PutFile(top + "\\README", "r");
    test::PutFile(top + "\\a.mp4", "a");
    ASSERT_TRUE(platform::MakeFolders(top + "\\empty"));
    DirList dirs;
    dirs.AddDirTree(top, {});
    dirs.Append({.name = "LOADED", .path = top + "\\LOADED", .parentPath = top});
    ASSERT_TRUE(std::filesystem::remove_all(platform::NativePath(top)) > 0);

    const struct {
        std::string path;
        std::string request;
    } cases[] = {
        {top + "\\README", top + "\\README"},
        {top + "\\a.mp4", top + "\\a.mp4"},
        {top + "\\LOADED", top + "\\LOADED"},
        {top + "\\empty", top + "\\empty\\"},
        {top, top + "\\"},
    };
    for (const auto& [path, request] : cases) {
        EXPECT_EQ(RequestPath(dirs, path), request);
    }
}

TEST(RequestValues, TheHighestBandwidthDoesNotBecomeUnlimited) {
    EXPECT_EQ(BandwidthByte(3), 0);
    EXPECT_EQ(BandwidthByte(103), 25);
    EXPECT_EQ(BandwidthByte(1024), 255);
}

TEST(RequestValues, AnExportSendsTheTextOfItsCondition) {
    DirList dirs;
    AddSiblings(dirs);
    Texts requests;
    for (std::uint32_t choice = 0; choice < 4; ++choice) {
        const ExportRequest request = MakeExportRequest(dirs, {.scheme = ExportScheme{choice},
                                                               .condition = ExportCondition{choice},
                                                               .nameForm = ExportNameForm{choice},
                                                               .keyword = "word",
                                                               .folder = "D:\\m"});
        requests.push_back(Format("%d %d %d %s", request.condition, static_cast<int>(request.linkForm),
                                  static_cast<int>(request.nameForm), request.text.c_str()));
    }
    EXPECT_EQ(requests, (Texts{"1 0 0 D:\\m\\", "2 1 1 ", "4 2 2 word", "0 2 0 "}));
}

}  // namespace
}  // namespace vantrel::console

#include "platform/file.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "common/text.h"
#include "platform/drive.h"
#include "tests/unit/support/support.h"

namespace vantrel::platform {
namespace {

using testing::ElementsAre;
using testing::Field;

TEST(File, ChineseNamesWhoseSecondByteIsASeparatorStayWhole) {
    const std::string root = test::NewFolder();
    const std::string name = Gbk("誠東");
    ASSERT_EQ(name, "\xD5\x5C\x96\x7C");

    ASSERT_TRUE(MakeFolders(root + name + "\\" + Gbk("誠")));
    ASSERT_TRUE(WriteWholeFile(root + name + "\\" + name, AsBytes("content")));

    EXPECT_THAT(ListFolder(root).value(), ElementsAre(Field(&FolderEntry::name, name)));
    const auto entries = ListFolder(root + name).value();
    ASSERT_THAT(entries, ElementsAre(Field(&FolderEntry::name, Gbk("誠")), Field(&FolderEntry::name, name)));
    EXPECT_TRUE(entries[0].info.isFolder);
    EXPECT_TRUE(entries[1].info.isOrdinaryFile);
    EXPECT_EQ(entries[1].info.size, 7U);
    EXPECT_EQ(ListFolder(root + name + "\\" + Gbk("誠")).value().size(), 0U);
}

TEST(File, ReadsAndWritesAtOffsetsBeyondFourGibibytes) {
    constexpr std::uint64_t kFar = (std::uint64_t{1} << 32) + 5;
    const std::string path = test::NewFolder() + "sparse";
    const File file = File::Open(path, File::Mode::Update);
    ASSERT_TRUE(file.WriteAt(kFar, AsBytes("abc")));
    EXPECT_EQ(FileSize(path), kFar + 3);

    Bytes buffer(8);
    EXPECT_EQ(file.ReadAt(kFar - 1, buffer), 4U);
    EXPECT_EQ(buffer, test::Hex("00 61 62 63 00 00 00 00"));
    EXPECT_EQ(file.ReadAt(kFar + 100, buffer), 0U);

    ASSERT_TRUE(file.Resize(2));
    EXPECT_EQ(file.Size(), 2U);
}

TEST(File, AppendingKeepsLineEndsAsTheyAre) {
    const std::string path = test::NewFolder() + "log";
    EXPECT_TRUE(AppendToFile(path, "one\n"));
    EXPECT_TRUE(AppendToFile(path, "two\r\n"));
    EXPECT_EQ(test::FileText(path), "one\ntwo\r\n");
}

TEST(File, RenamingReplacesOnlyWhenAskedAndCrossesDrives) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "a", "first");
    test::PutFile(folder + "b", "second");
    const File reader = File::Open(folder + "a", File::Mode::Read);

    EXPECT_FALSE(RenameFile(folder + "a", folder + "b", IfExists::Fail));
    EXPECT_EQ(test::FileText(folder + "b"), "second");
    EXPECT_TRUE(RenameFile(folder + "a", folder + "b", IfExists::Replace));
    EXPECT_TRUE(RenameFile(folder + "b", "E:\\moved", IfExists::Fail));
    EXPECT_EQ(test::FileText("e:\\moved"), "first");
    EXPECT_EQ(ListFolder(folder).value().size(), 0U);
}

// Only a name that no entry holds is taken; anything else stays, and so does the file under its first name.
TEST(File, PlacingAFileNeverReplacesWhatHoldsTheName) {
    const struct {
        const char* what;
        void (*make)(const std::string& path);
        bool placed;
    } cases[] = {
        {"nothing", [](const std::string&) {}, true},
        {"a file", [](const std::string& path) { test::PutFile(path, "held"); }, false},
        {"a folder", [](const std::string& path) { MakeFolder(path); }, false},
#ifndef _WIN32  // Wine cannot make a link.
        {"a link to itself",
         [](const std::string& path) { std::filesystem::create_symlink("b", NativePath(path)); }, false},
        {"a link that leads nowhere",
         [](const std::string& path) { std::filesystem::create_symlink("gone", NativePath(path)); }, false},
#endif
    };
    for (const auto& [what, make, placed] : cases) {
        const std::string folder = test::NewFolder();
        test::PutFile(folder + "a", "new");
        make(folder + "b");
        EXPECT_EQ(PlaceFile(folder + "a", folder + "b"), placed) << what;
        EXPECT_EQ(IsMissing(folder + "a"), placed) << what;
        if (placed) {
            EXPECT_EQ(test::FileText(folder + "b"), "new") << what;
        } else {
            EXPECT_TRUE(IsFolder(folder + "b") || std::filesystem::is_symlink(NativePath(folder + "b")) ||
                        test::FileText(folder + "b") == "held")
                << what;
        }
    }
}

// A link at the first name is placed neither as itself nor as the file it leads to.
TEST(File, OnlyAFileOfItsOwnNameIsPlaced) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "theirs", "theirs");
    ASSERT_TRUE(MakeFolder(folder + "sub"));
    std::vector<std::string> names = {"missing", "sub"};
#ifndef _WIN32  // Wine cannot make a link.
    std::filesystem::create_symlink("theirs", NativePath(folder + "to theirs"));
    names.emplace_back("to theirs");
#endif
    for (const std::string& name : names) {
        EXPECT_FALSE(PlaceFile(folder + name, folder + "placed")) << name;
        EXPECT_TRUE(IsMissing(folder + "placed")) << name;
    }
    EXPECT_EQ(test::FileText(folder + "theirs"), "theirs");
    EXPECT_EQ(std::filesystem::hard_link_count(NativePath(folder + "theirs")), 1U);
}

// Another program renames something over the name of a file that is open here, or moves the file off and
// puts its own at the name. The file is then renamed or removed as itself: what holds the name meanwhile
// is at most a link, which goes or moves as a link, and the file another program owns stays as it is.
TEST(File, WhatTakesTheNameOfAnOpenFileIsNeitherCarriedOffNorRemoved) {
    const struct {
        const char* what;
        bool move;
    } cases[] = {{"a rename", true}, {"a removal", false}};
    for (const auto& [what, move] : cases) {
        const std::string folder = test::NewFolder();
        test::PutFile(folder + "theirs", "theirs");
        const File file = File::Open(folder + "made", File::Mode::Create);
        ASSERT_TRUE(file && file.WriteAt(0, AsBytes("mine"))) << what;
#ifdef _WIN32
        // Wine refuses to rename anything over a file that is open, and renames by the name the file
        // had at its open, so it is the removal that shows here.
        if (move) {
            continue;
        }
        ASSERT_TRUE(RenameFile(folder + "made", folder + "moved off", IfExists::Fail)) << what;
        ASSERT_TRUE(RenameFile(folder + "theirs", folder + "made", IfExists::Fail)) << what;
        const std::string theirs = folder + "made";
#else
        std::filesystem::create_symlink("theirs", NativePath(folder + "link"));
        std::filesystem::rename(NativePath(folder + "link"), NativePath(folder + "made"));
        const std::string theirs = folder + "theirs";
#endif
        if (move) {
            file.MoveTo(folder + "made", folder + "placed");
            EXPECT_NE(GetFileIdentity(folder + "placed"), file.Identity()) << what;
        } else {
            file.Discard(folder + "made");
        }
        EXPECT_EQ(test::FileText(theirs), "theirs") << what;
        EXPECT_EQ(std::filesystem::hard_link_count(NativePath(theirs)), 1U) << what;
    }
}

// Only the entry that is the file itself counts as its name's own and may be removed; a link stays, and so
// does what it leads to. A link on the way to the folder is no matter.
TEST(File, OnlyAFileOfItsOwnNameIsRemoved) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "plain", "plain");
    test::PutFile(folder + "theirs", "theirs");
    std::filesystem::create_hard_link(NativePath(folder + "theirs"), NativePath(folder + "second name"));
    ASSERT_TRUE(MakeFolder(folder + "sub"));
    test::PutFile(folder + "sub\\inner", "inner");
#ifndef _WIN32  // Wine cannot make a link.
    std::filesystem::create_symlink("theirs", NativePath(folder + "to theirs"));
    std::filesystem::create_symlink("gone", NativePath(folder + "nowhere"));
    std::filesystem::create_symlink("itself", NativePath(folder + "itself"));
    std::filesystem::create_symlink("sub", NativePath(folder + "to sub"));
    test::PutFile(folder + "sub\\through", "through");
#endif
    const struct {
        const char* name;
        bool own;
        bool removed;
    } cases[] = {
        {"missing", false, false},   {"plain", true, true},           {"second name", true, true},
        {"sub", true, false},        {"sub\\inner", true, true},
#ifndef _WIN32
        {"to theirs", false, false}, {"nowhere", false, false},       {"itself", false, false},
        {"to sub", false, false},    {"to sub\\through", true, true},
#endif
    };
    for (const auto& [name, own, removed] : cases) {
        const std::string path = folder + name;
        EXPECT_EQ(IsOwnEntry(path), own) << name;
        EXPECT_EQ(RemoveOwnFile(path), removed) << name;
        EXPECT_EQ(IsMissing(path), removed || std::string_view(name) == "missing") << name;
    }
    EXPECT_EQ(test::FileText(folder + "theirs"), "theirs");
    EXPECT_TRUE(IsFolder(folder + "sub"));
}

// A file moves to a free name only from a name that is its own entry; a link and what it leads to stay.
TEST(File, OnlyAFileOfItsOwnNameIsMoved) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "plain", "plain");
    test::PutFile(folder + "taken", "taken");
    test::PutFile(folder + "theirs", "theirs");
    ASSERT_TRUE(MakeFolder(folder + "sub"));
#ifndef _WIN32  // Wine cannot make a link.
    std::filesystem::create_symlink("theirs", NativePath(folder + "to theirs"));
#endif
    const struct {
        const char* from;
        const char* to;
        bool moved;
    } cases[] = {
        {"missing", "a", false},   {"plain", "taken", false}, {"sub", "b", false}, {"plain", "moved", true},
#ifndef _WIN32
        {"to theirs", "c", false},
#endif
    };
    for (const auto& [from, to, moved] : cases) {
        SCOPED_TRACE(from);
        EXPECT_EQ(MoveOwnFile(folder + from, folder + to), moved);
        EXPECT_EQ(IsMissing(folder + to), !moved && std::string_view(to) != "taken");
    }
    EXPECT_EQ(test::FileText(folder + "moved"), "plain");
    EXPECT_EQ(test::FileText(folder + "taken"), "taken");
    EXPECT_EQ(test::FileText(folder + "theirs"), "theirs");
    EXPECT_TRUE(IsFolder(folder + "sub"));
}

TEST(File, WhatIsNoReadableFileFails) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "a", "12345");
    for (const std::string& path :
         {folder, folder + "missing", std::string("Q:\\a"), folder + std::string("a\0b", 3)}) {
        EXPECT_FALSE(File::Open(path, File::Mode::Read)) << path;
    }
    EXPECT_FALSE(ReadWholeFile(folder + "a", 4));
    EXPECT_FALSE(ListFolder(folder + "missing"));
    EXPECT_FALSE(WriteWholeFile(folder + "missing\\a", AsBytes("x")));
}

// Another program that knows the write's temporary name may put something there first; the write makes
// its own file beside it and leaves what it finds as it is.
TEST(File, AWholeWriteNeverGoesThroughWhatLiesAtItsTemporaryName) {
    const std::string folder = test::NewFolder();
    const std::string path = folder + "store";
    const std::string temporary = TemporaryPathOf(path);
    test::PutFile(folder + "theirs", "theirs");
    const struct {
        const char* what;
        void (*make)(const std::string& folder, const std::string& at);
    } cases[] = {
        {"a kill's leftover",
         [](const std::string&, const std::string& at) { test::PutFile(at, "left over"); }},
        {"a second name of another file",
         [](const std::string& in, const std::string& at) {
             std::filesystem::create_hard_link(NativePath(in + "theirs"), NativePath(at));
         }},
#ifndef _WIN32  // Wine cannot make a link.
        {"a link to another file",
         [](const std::string&, const std::string& at) {
             std::filesystem::create_symlink("theirs", NativePath(at));
         }},
        {"a link to the store",
         [](const std::string&, const std::string& at) {
             std::filesystem::create_symlink("store", NativePath(at));
         }},
#endif
    };
    for (const auto& [what, make] : cases) {
        test::PutFile(path, "old");
        make(folder, temporary);
        EXPECT_TRUE(WriteWholeFile(path, AsBytes("new"))) << what;
        EXPECT_EQ(test::FileText(path), "new") << what;
        EXPECT_EQ(test::FileText(folder + "theirs"), "theirs") << what;
        EXPECT_FALSE(IsMissing(temporary)) << what;
        ASSERT_TRUE(platform::RemoveFile(temporary)) << what;
    }
}

// A write would replace a link whose target is gone, so only a name that the folder does not hold is missing.
TEST(File, OnlyANameThatTheFolderDoesNotHoldIsMissing) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "plain", "x");
    ASSERT_TRUE(MakeFolder(folder + "sub"));
#ifndef _WIN32  // Wine cannot make a link.
    std::filesystem::create_symlink("gone/a", NativePath(folder + "to a drive that is gone"));
    std::filesystem::create_symlink("plain/a", NativePath(folder + "through a file"));
    std::filesystem::create_symlink("plain", NativePath(folder + "to a file"));
#endif
    const struct {
        const char* name;
        bool missing;
        bool leadsNowhere;
    } cases[] = {
        {"none", true, false},
        {"gone\\a", true, false},
        {"plain\\a", true, false},
        {"plain", false, false},
        {"sub", false, false},
#ifndef _WIN32
        {"to a drive that is gone", false, true},
        {"through a file", false, true},
        {"to a file", false, false},
#endif
    };
    for (const auto& [name, missing, leadsNowhere] : cases) {
        EXPECT_EQ(IsMissing(folder + name), missing) << name;
        EXPECT_EQ(LeadsNowhere(folder + name), leadsNowhere) << name;
    }
}

// A file that is made must be new, and one that is written again must be the only name of a plain file,
// or a link or a second name made by somebody else would have another file written over.
TEST(File, ACreationOpensNoEntryAndAnUpdateOfASoleNameNoSecondName) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "alone", "alone");
    test::PutFile(folder + "shared", "shared");
    std::filesystem::create_hard_link(NativePath(folder + "shared"), NativePath(folder + "second name"));
    ASSERT_TRUE(MakeFolder(folder + "sub"));
#ifndef _WIN32  // Wine cannot make a link.
    std::filesystem::create_symlink("alone", NativePath(folder + "to alone"));
    std::filesystem::create_symlink("gone", NativePath(folder + "nowhere"));
#endif
    const struct {
        const char* name;
        bool created;
        bool updated;
    } cases[] = {
        {"none", true, false},         {"alone", false, true},    {"shared", false, false},
        {"second name", false, false}, {"sub", false, false},
#ifndef _WIN32
        {"to alone", false, false},    {"nowhere", false, false},
#endif
    };
    for (const auto& [name, created, updated] : cases) {
        EXPECT_EQ(static_cast<bool>(File::Open(folder + name, File::Mode::UpdateSoleName)), updated) << name;
        EXPECT_EQ(static_cast<bool>(File::Open(folder + name, File::Mode::Create)), created) << name;
    }
    EXPECT_EQ(ReadWholeFile(folder + "alone"), ToBytes(AsBytes("alone")));
    EXPECT_EQ(ReadWholeFile(folder + "shared"), ToBytes(AsBytes("shared")));
    EXPECT_TRUE(IsMissing(folder + "gone"));
    EXPECT_EQ(FileSize(folder + "none"), 0U);
}

// A folder's name is its own only when no link lies on the way to it; a spelling that the file system
// takes for the same name is its own too.
TEST(File, AFolderIsKnownByItsNameOnlyWithoutALinkOnTheWay) {
    const std::string folder = test::NewFolder();
    ASSERT_TRUE(MakeFolders(folder + "Plain\\below\\"));
#ifndef _WIN32  // Wine cannot make a link.
    std::filesystem::create_directory_symlink("Plain", NativePath(folder + "linked"));
    std::filesystem::create_directory_symlink("linked", NativePath(folder + "chained"));
#endif
    const struct {
        const char* name;
        bool final;
    } cases[] = {
        {"Plain", true},        {"Plain\\", true},      {"Plain\\below", true},
        {"none", false},        {"Plain\\none", false},
#ifdef _WIN32
        {"PLAIN\\Below", true},
#else
        {"linked", false},      {"linked\\", false}, {"linked\\below", false}, {"chained\\below", false},
#endif
    };
    for (const auto& [name, final] : cases) {
        EXPECT_EQ(IsFinalPath(folder + name), final) << name;
    }
    EXPECT_TRUE(IsFinalPath(folder));
    EXPECT_TRUE(IsFinalPath("D:\\"));
}

TEST(File, NoPathLeadsAboveItsDrive) {
    const std::string folder = test::NewFolder();
    EXPECT_EQ(GetFileIdentity(folder + "..\\..\\.."), GetFileIdentity("D:\\"));
    EXPECT_NE(GetFileIdentity(folder), GetFileIdentity("D:\\"));
    EXPECT_FALSE(MakeFolders("Q:\\new\\"));
}

// A second name shows on every handle of the file.
TEST(File, CountsTheNamesOfAFile) {
    const std::string folder = test::NewFolder();
    test::PutFile(folder + "first", "x");
    const File file = File::Open(folder + "first", File::Mode::Read);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.NameCount(), 1U);
    std::filesystem::create_hard_link(NativePath(folder + "first"), NativePath(folder + "second"));
    EXPECT_EQ(file.NameCount(), 2U);
    EXPECT_EQ(File::Open(folder + "second", File::Mode::Read).NameCount(), 2U);
}

TEST(Drive, FixedDrivesAreListedAndMeasured) {
    EXPECT_EQ(FixedDrives(), "CDE");
    EXPECT_EQ(SystemDrive(), 'C');
    EXPECT_GT(GetDriveSpace('d').value().freeBytes, 0U);
    EXPECT_GT(GetDriveSpace('d').value().availableBytes, 0U);
    EXPECT_FALSE(DriveExists('Q'));
    EXPECT_FALSE(GetDriveSpace('Q'));
    EXPECT_TRUE(IsFolder(TemporaryFolder()));
}

}  // namespace
}  // namespace vantrel::platform

#include <gtest/gtest.h>

#include "common/path.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(CodePage, ConvertsBothWaysAndMarksWhatGbkLacks) {
    EXPECT_EQ(GbkToUtf8("a\xD5\x5C"), "a誠");
    EXPECT_EQ(GbkToUtf16("a\x96\x7C"), u"a東");
    EXPECT_EQ(Utf16ToGbk(u"東กb"), "\x96\x7C?b");
    EXPECT_EQ(Utf8ToGbk("กb誠"), "?b\xD5\x5C");
}

TEST(Clock, StartsLongAfterNeverAndRoundTripsLocalTime) {
    EXPECT_GT(TickCount(), 120'000U);
    EXPECT_EQ(FromLocalTime(ToLocalTime(1'700'000'000)), 1'700'000'000);
}

TEST(Event, OnlyTheAutomaticKindIsClearedByAWait) {
    for (const auto mode : {Event::Mode::AutoReset, Event::Mode::ManualReset}) {
        Event event(mode);
        EXPECT_FALSE(event.WaitFor(1ms));
        event.Set();
        EXPECT_TRUE(event.WaitFor(0ms));
        EXPECT_EQ(event.IsSet(), mode == Event::Mode::ManualReset);
    }
}

TEST(Process, FindsItselfAndFailsOnWhatIsMissing) {
    const std::string path = ExecutablePath();
    EXPECT_TRUE(PathExists(path));
    EXPECT_EQ(ThisModulePath(), path);
    EXPECT_EQ(FileNameOf(path), ProgramFileName("platform_tests"));
    EXPECT_TRUE(FindProcess(FileNameOf(path)));

    EXPECT_FALSE(FindProcess("missing"));
    EXPECT_FALSE(StartProgram("D:\\missing.exe", {"a"}));
    EXPECT_FALSE(Library::Load("D:\\missing"));
}

}  // namespace
}  // namespace vantrel::platform

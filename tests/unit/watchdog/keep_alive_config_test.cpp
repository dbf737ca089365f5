/*
 * Checks that the interval read from the ini file is usable and that the service name comes from
 * the file name alone.
 */
#include "watchdog/keep_alive_config.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "tests/unit/support/support.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;

TEST(KeepAliveConfig, AnIntervalIsNeverShorterThanItSays) {
    // Zero and negative values become 120 seconds, in the file too. 4294968 seconds are 4294968000
    // ms, which would wrap to 704 in 32 bits; the interval is capped instead.
    const std::tuple<std::string, std::chrono::milliseconds, int> cases[] = {
        {"5", 5s, 5}, {"0", 120s, 120}, {"-3", 120s, 120}, {"4294968", 2147483647ms, 4294968}};
    for (const auto& [text, interval, stored] : cases) {
        const std::string path = test::NewFolder() + "a.ini";
        test::PutFile(path, "[MAIN]\r\nintervalSec=" + text + "\r\n");
        EXPECT_EQ(LoadKeepAliveConfig(path).interval, interval) << text;
        EXPECT_EQ(CIniFile(path).GetInt("MAIN", "intervalSec", 0), stored) << text;
    }
}

TEST(KeepAliveConfig, TheServiceIsNamedAfterTheFile) {
    EXPECT_EQ(ServiceNameOf("D:\\a.exe\\Pellwick2.exe.exe"), "Pellwick2");
    EXPECT_EQ(ServiceNameOf("D:\\Pellwick.EXE"), "Pellwick.EXE");
}

}  // namespace
}  // namespace vantrel::watchdog

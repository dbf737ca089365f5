#include "tests/unit/support/support.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "common/path.h"
#include "common/random.h"
#include "common/text.h"
#include "platform/file.h"

namespace vantrel::test {

using namespace std::chrono_literals;

ManualClock::ManualClock(platform::Tick start, std::time_t wallStart) : start_(start), wallStart_(wallStart) {
    platform::SetClock(this);
}

ManualClock::~ManualClock() {
    platform::SetClock(nullptr);
}

platform::Tick ManualClock::Now() const {
    return start_ + static_cast<platform::Tick>(elapsed_);
}

std::time_t ManualClock::WallTime() const {
    return wallStart_ + elapsed_ / 1000;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string NewFolder() {
    std::string folder = Format("D:\\%08X\\", Random32());
    EXPECT_TRUE(platform::MakeFolder(folder)) << "there is no drive D:; run this through tests/isolate.py";
    return folder;
}

void PutFile(std::string_view path, ByteSpan content) {
    platform::MakeFolders(FolderOf(path));
    EXPECT_TRUE(platform::WriteWholeFile(path, content, platform::Durability::SurviveKill)) << path;
}

void PutFile(std::string_view path, std::string_view content) {
    PutFile(path, AsBytes(content));
}

std::string FileText(std::string_view path) {
    const auto content = platform::ReadWholeFile(path);
    EXPECT_TRUE(content.has_value()) << path;
    return content ? std::string(AsText(*content)) : std::string();
}

Bytes Hex(std::string_view digits) {
    std::string packed(digits);
    std::erase(packed, ' ');
    return FromHex(packed).value();
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (std::byte& byte : bytes) {
        byte = static_cast<std::byte>(generator());
    }
    return bytes;
}

}  // namespace vantrel::test

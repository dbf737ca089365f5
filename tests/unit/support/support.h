// What the unit tests share. Each test program runs in a network namespace of its own, from a
// scratch folder that also holds the product's binaries, with the empty fixed drives D: and E:.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/clock.h"

namespace vantrel::test {

// Is the process's clock for as long as it lives, and moves only when told to.
class ManualClock : public platform::Clock {
public:
    explicit ManualClock(platform::Tick start = 1'000'000, std::time_t wallStart = 1'700'000'000);
    ~ManualClock() override;

    void Advance(std::chrono::milliseconds step) { elapsed_ += step.count(); }

    platform::Tick Now() const override;
    std::time_t WallTime() const override;

private:
    platform::Tick start_;
    std::time_t wallStart_;
    std::atomic<std::int64_t> elapsed_ = 0;
};

// Polls until the condition holds; false when it still does not after a generous time.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition);

// A new, empty folder on drive D:, with its trailing backslash.
std::string NewFolder();

// These two fail the test when they cannot do their job. Writing makes the folders on the way.
void PutFile(std::string_view path, ByteSpan content);
void PutFile(std::string_view path, std::string_view content);
std::string FileText(std::string_view path);

// "0A ff01" as bytes; blanks are passed over.
Bytes Hex(std::string_view digits);
// Bytes that look random and are the same for the same seed.
Bytes Noise(std::size_t size, std::uint32_t seed = 1);

}  // namespace vantrel::test

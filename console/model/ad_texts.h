// The five ads of a folder, and the one text in which they are stored and sent.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::console {

struct AdTexts {
    static constexpr std::size_t kMaxLength = 255;

    std::string start;
    std::string buffer;
    std::string pause;
    std::string stop;
    std::string textLink;

    // A buffer, pause or stop ad of one character comes out empty.
    static AdTexts Split(std::string_view joined);

    // Players fall back on the start ad, so the other three need not repeat it.
    void DropRepeats();
    // Empty without a start ad; the start ad when it is alone; else all five, each followed by '|'.
    std::string Join() const;

    bool operator==(const AdTexts&) const = default;
};

}  // namespace vantrel::console

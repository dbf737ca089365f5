#include "console/model/ad_texts.h"

#include "common/text.h"

namespace vantrel::console {

AdTexts AdTexts::Split(std::string_view joined) {
    std::vector<std::string_view> parts = vantrel::Split(joined, '|');
    parts.resize(5);
    const auto unlessStub = [](std::string_view part) { return std::string(part.size() > 1 ? part : ""); };
    return {.start = std::string(parts[0]),
            .buffer = unlessStub(parts[1]),
            .pause = unlessStub(parts[2]),
            .stop = unlessStub(parts[3]),
            .textLink = std::string(parts[4])};
}

void AdTexts::DropRepeats() {
    for (std::string* ad : {&buffer, &pause, &stop}) {
        if (*ad == start) {
            ad->clear();
        }
    }
}

std::string AdTexts::Join() const {
    if (start.empty() || *this == AdTexts{.start = start}) {
        return start;
    }
    return start + '|' + buffer + '|' + pause + '|' + stop + '|' + textLink + '|';
}

}  // namespace vantrel::console

// A skin back end without a window system: a bitmap is a copy of its pixel bytes, and messages are kept.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "skin/model/skin_backend.h"

namespace vantrel::test {

class RecordingSkinBackend : public skin::SkinBackend {
public:
    std::shared_ptr<void> MakeBitmap(const skin::DibImage& image) override {
        auto section = std::make_shared<Bytes>(image.sectionSize);
        std::ranges::copy(image.pixels, section->begin());
        return section;
    }
    skin::AlphaImage DecodeAlphaImage(ByteSpan file) override {
        return {std::make_shared<Bytes>(ToBytes(file)), 1, 1};
    }
    void ShowMessage(std::wstring_view text) override { messages.emplace_back(text); }
    void Log(std::wstring_view text) override { logged.emplace_back(text); }

    std::vector<std::wstring> messages;
    std::vector<std::wstring> logged;
};

}  // namespace vantrel::test

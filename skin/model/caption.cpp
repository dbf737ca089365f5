#include "skin/model/caption.h"

#include <algorithm>

namespace vantrel::skin {
namespace {

constexpr int kButtonGap = 2;
constexpr int kSideWithoutImage = 16;

template <class Image>
Box SizeOf(const Image& image) {
    return image.IsPresent() ? Box{0, 0, image.width, image.height}
                             : Box{0, 0, kSideWithoutImage, kSideWithoutImage};
}

}  // namespace

std::vector<PlacedButton> LayoutCaptionButtons(const DialogElement& element, ShownButtons shown, int right,
                                               int top) {
    std::vector<PlacedButton> buttons;
    const auto place = [&](CaptionButton button) {
        const auto set = RoleOf(button, ShowState::kNormal);
        const Box size = element.IsAlpha() ? SizeOf(element.alpha.CaptionSets[set][kStateNormal])
                                           : SizeOf(element.bitmaps.CaptionSets[set][kStateNormal]);
        buttons.push_back({button, {right - size.width, top, size.width, size.height}});
        right -= size.width + kButtonGap;
    };
    if (shown.close) {
        place(CaptionButton::kClose);
        if (shown.maximise) {
            place(CaptionButton::kMaximise);
        }
        if (shown.minimise) {
            place(CaptionButton::kMinimise);
        }
    }
    return buttons;
}

std::optional<CaptionButton> ButtonAt(const std::vector<PlacedButton>& buttons, int x, int y) {
    const auto found = std::ranges::find_if(buttons, [&](const PlacedButton& placed) {
        const Box& box = placed.box;
        return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
    });
    return found == buttons.end() ? std::nullopt : std::optional(found->button);
}

DialogElement::CaptionSet RoleOf(CaptionButton button, ShowState state) {
    switch (button) {
        case CaptionButton::kMinimise:
            return state == ShowState::kMinimised ? DialogElement::kRestore : DialogElement::kMinimise;
        case CaptionButton::kMaximise:
            return state == ShowState::kMaximised ? DialogElement::kRestore : DialogElement::kMaximise;
        default:
            return DialogElement::kClose;
    }
}

std::wstring FitCaption(std::wstring title, size_t room) {
    if (title.size() <= room) {
        return title;
    }
    room -= room % 2;
    return room == 0 ? L"" : title.substr(0, room - 2) + L"..";
}

}  // namespace vantrel::skin

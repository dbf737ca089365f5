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
        const auto set = RoleOf(button, ShowState::Normal);
        const Box size = element.IsAlpha() ? SizeOf(element.alpha.CaptionSets[set][kStateNormal])
                                           : SizeOf(element.bitmaps.CaptionSets[set][kStateNormal]);
        buttons.push_back({button, {right - size.width, top, size.width, size.height}});
        right -= size.width + kButtonGap;
    };
    if (shown.close) {
        place(CaptionButton::Close);
        if (shown.maximise) {
            place(CaptionButton::Maximise);
        }
        if (shown.minimise) {
            place(CaptionButton::Minimise);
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
        case CaptionButton::Minimise:
            return state == ShowState::Minimised ? DialogElement::kRestore : DialogElement::kMinimise;
        case CaptionButton::Maximise:
            return state == ShowState::Maximised ? DialogElement::kRestore : DialogElement::kMaximise;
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

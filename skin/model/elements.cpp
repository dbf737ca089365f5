#include "skin/model/elements.h"

#include <algorithm>
#include <tuple>

#include "skin/model/skin_reader.h"

namespace vantrel::skin {
namespace {

void ReadInto(SkinReader& in, ImageSlot& image, const ImageSlot& fallback, SideBounds bounds) {
    image = in.ReadStateImage(fallback, bounds);
}

void ReadInto(SkinReader& in, AlphaImage& image, const AlphaImage& fallback, SideBounds bounds) {
    image = in.ReadGdiPlusImage(fallback, bounds);
}

// Sets are stored interleaved: image 0 of each, then image 1 of each, and so on. An absent image falls
// back on its set's image 0, which in a new element is still empty when it is itself read. `bounds` holds
// those of each set, in the order of the sets.
template <class Image, size_t kSize, class... More>
void ReadBoundSets(SkinReader& in, const std::array<SideBounds, 1 + sizeof...(More)>& bounds,
                   std::array<Image, kSize>& first, More&... more) {
    for (size_t i = 0; i < kSize; ++i) {
        size_t set = 0;
        for (auto* images : {&first, &more...}) {
            ReadInto(in, (*images)[i], images->front(), bounds[set++]);
        }
    }
}

template <class Image, size_t kSize, class... More>
void ReadSets(SkinReader& in, std::array<Image, kSize>& first, More&... more) {
    ReadBoundSets(in, {}, first, more...);
}

template <class Set, size_t kCount>
void ReadAllSets(SkinReader& in, std::array<Set, kCount>& sets,
                 const std::array<SideBounds, kCount>& bounds = {}) {
    std::apply([&](auto&... each) { ReadBoundSets(in, bounds, each...); }, sets);
}

// The one side of a control's part that its layout takes as a distance.
constexpr SideBounds kLaidOutWidth{.width = SkinReader::kLongestControlPartSide};
constexpr SideBounds kLaidOutHeight{.height = SkinReader::kLongestControlPartSide};

template <class Image>
void ReadDialogImages(SkinReader& in, DialogElement::Images<Image>& images) {
    // The buttons are laid out at their images' sizes, so those sizes decide what of the window they cover.
    constexpr SideBounds kButton = SideBounds::Square(SkinReader::kLongestCaptionButtonSide);
    ReadAllSets(in, images.CaptionSets, {{kButton, kButton, kButton, kButton}});
    ReadInto(in, images.BackgroundImage, {}, {});
    ReadInto(in, images.DialogImageB, {}, {});
}

}  // namespace

std::unique_ptr<SkinElement> MakeElement(WindowKind kind) {
    switch (kind) {
        case WK_BUTTON:
            return std::make_unique<ButtonElement>();
        case WK_EDIT:
        case WK_IPADDRESS:
        case WK_HOTKEY:
        case WK_RICHEDIT:
            return std::make_unique<EditElement>();
        case WK_COMBOBOX:
            return std::make_unique<ComboBoxElement>();
        case WK_SCROLLBAR:
            return std::make_unique<ScrollBarElement>();
        case WK_LISTBOX:
        case WK_TREEVIEW:
        case WK_LISTVIEW:
            return std::make_unique<ListElement>();
        case WK_STATIC:
            return std::make_unique<StaticElement>();
        case WK_RADIOBOX:
        case WK_CHECKBOX:
            return std::make_unique<CheckElement>();
        case WK_DIALOG:
        case WK_FRAME:
            return std::make_unique<DialogElement>();
        case WK_PROGRESS:
            return std::make_unique<ProgressElement>();
        case WK_POPUPMENU:
            return std::make_unique<MenuElement>();
        case WK_UPDOWN:
            return std::make_unique<SpinElement>();
        case WK_TRACKBAR:
            return std::make_unique<SliderElement>();
        case WK_GROUPBOX:
            return std::make_unique<GroupBoxElement>();
        case WK_TOOLTIP:
            return std::make_unique<ToolTipElement>();
        case WK_HEADER:
            return std::make_unique<HeaderElement>();
        case WK_ANIMATE:
            return std::make_unique<AnimateElement>();
        case WK_TAB:
            return std::make_unique<TabElement>();
        case WK_MONTHCAL:
            return std::make_unique<MonthCalElement>();
        case WK_DATETIME:
            return std::make_unique<DateTimeElement>();
        case WK_STATUSBAR:
            return std::make_unique<StatusBarElement>();
        case WK_TOOLBAR:
            return std::make_unique<ToolBarElement>();
        case WK_REBAR:
            return std::make_unique<ReBarElement>();
        case WK_CONTROLBAR:
            return std::make_unique<ControlBarElement>();
        case WK_MINIFRAME:
            return std::make_unique<MiniFrameElement>();
        default:
            return nullptr;
    }
}

void SkinElement::Serialize(SkinReader& in) {
    ReadPayload(in);
    for (Colour* colour : {&TextColour, &SelectedTextColour, &SelectionColour, &DisabledTextColour,
                           &TransparentColour, &BackColour}) {
        *colour = in.U32Le();
    }
    Margin = in.U8();
}

void ButtonElement::ReadPayload(SkinReader& in) {
    ReadSets(in, StateImages);
}

void HeaderElement::ReadPayload(SkinReader& in) {
    ReadSets(in, HeaderItemImages);
}

void FieldElement::ReadPayload(SkinReader& in) {
    ReadSets(in, StateImages);
    FrameImage = in.ReadImageRecord();
}

void ItemListElement::ReadItemFields(SkinReader& in) {
    ListSelImageA = in.ReadImageRecord();
    ListSelImageB = in.ReadStateImage(ListSelImageA);
    ListMarkImage = in.ReadImageRecord();
    ListSelColourA = in.U32Le();
    ListSelColourB = in.U32Le();
}

void ComboBoxElement::ReadPayload(SkinReader& in) {
    ReadSets(in, StateImages);
    FrameImage = in.ReadImageRecord();
    ReadItemFields(in);
    ItemHeight = in.ReadByteDistance(SkinReader::kGreatestItemHeight);
}

void ListElement::ReadPayload(SkinReader& in) {
    ReadSets(in, StateImages);
    ListExtraImage = in.ReadImageRecord();
    ReadItemFields(in);
}

void ScrollBarElement::ReadPayload(SkinReader& in) {
    auto& sets = ScrollBarSets;
    // The frame makes room for both bars as wide as the vertical track, and each bar then makes itself as
    // thick as the up arrow is wide, which is also the length of every arrow along it.
    ReadBoundSets(in, {{{}, {}, kLaidOutWidth, {}, {}, {}, kLaidOutWidth, {}}}, sets[kVerticalThumb],
                  sets[kHorizontalThumb], sets[kVerticalTrack], sets[kHorizontalTrack], sets[kLeftArrow],
                  sets[kRightArrow], sets[kUpArrow], sets[kDownArrow]);
    ScrollBarSingle1 = in.ReadImageRecord();
    ScrollBarSingle0 = in.ReadImageRecord();
}

void StaticElement::ReadPayload(SkinReader& in) {
    FaceName = in.ReadFaceName();
    FontHeight = in.U8();
}

void CheckElement::ReadPayload(SkinReader& in) {
    // Every mark is drawn at the size of the unchecked one.
    constexpr SideBounds kMark = SideBounds::Square(SkinReader::kLongestControlPartSide);
    ReadBoundSets(in, {{kMark, {}}}, UncheckedImages, CheckedImages);
}

void SpinElement::ReadPayload(SkinReader& in) {
    ReadAllSets(in, SpinSets);
}

void SliderElement::ReadPayload(SkinReader& in) {
    // A thumb is as long along its channel as its image.
    ReadAllSets(in, SpinSets, {{{}, {}, kLaidOutWidth, kLaidOutHeight}});
    EndMargin = in.U8();
}

// The sets of a progress bar are only stretched over it.
void ProgressElement::ReadPayload(SkinReader& in) {
    ReadAllSets(in, SpinSets);
    EndMargin = in.U8();
    ProgressMode = in.U8();
}

void GroupBoxElement::ReadPayload(SkinReader& in) {
    GroupImage = in.ReadImageRecord();
    LineWidth = in.U8();
    LineColour = in.U32Le();
}

void ToolTipElement::ReadPayload(SkinReader& in) {
    ToolTipImage = in.ReadImageRecord();
    FitFlag = in.U8();
}

void TabElement::ReadPayload(SkinReader& in) {
    ReadAllSets(in, TabSets);
    TabImage0 = in.ReadImageRecord();
    TabImage1 = in.ReadImageRecord();
}

void MonthCalElement::ReadPayload(SkinReader& in) {
    ReadAllSets(in, CalendarPairs);
    std::ranges::generate(CalendarColours, [&] { return in.U32Le(); });
}

void BarElement::ReadPayload(SkinReader& in) {
    BarImageA = in.ReadImageRecord();
    BarImageB = in.ReadImageRecord();
}

void StatusBarElement::ReadPayload(SkinReader& in) {
    BarElement::ReadPayload(in);
    in.Skip(1);  // Part of the format; means nothing.
}

void MiniFrameElement::ReadPayload(SkinReader& in) {
    BarElement::ReadPayload(in);
    FrameMargins = in.ReadMargins();
}

void ToolBarElement::ReadPayload(SkinReader& in) {
    for (const Image image :
         {kHorizontalBack, kVerticalBack, kHorizontalGripper, kVerticalGripper, kHotButton}) {
        ToolBarImages[image] = in.ReadImageRecord();
    }
    ToolBarImages[kPressedButton] = in.ReadStateImage(ToolBarImages[kHotButton]);
    ToolBarGradientA = {.from = in.U32Le(), .to = in.U32Le()};
    ToolBarGradientB = {.from = in.U32Le(), .to = in.U32Le()};
    ToolBarColour5 = in.U32Le();
}

void MenuElement::ReadPayload(SkinReader& in) {
    ReadSets(in, MenuImagesA, MenuImagesB);
    ReadSets(in, MenuPairA, MenuPairB);
    MenuImage1 = in.ReadImageRecord();
    MenuImage2 = in.ReadImageRecord();
    MenuImage3 = in.ReadImageRecord();
    SideMargin = in.U8();
}

void DialogElement::ReadPayload(SkinReader& in) {
    FaceName = in.ReadFaceName();
    CaptionFontHeight = in.U8();
    FrameMargins = in.ReadMargins();
    CaptionTextAlign = in.U8();
    // The title and the buttons start within the caption.
    CaptionTextTop = in.ReadDistance(FrameMargins.top);
    IconMode = in.U8();
    CaptionTextLeft = in.ReadDistance(SkinReader::kGreatestInset);
    CaptionTextRight = in.ReadDistance(SkinReader::kGreatestInset);
    CaptionButtonRight = in.ReadDistance(SkinReader::kGreatestInset);
    CaptionButtonTop = in.ReadDistance(FrameMargins.top);
    ImageMode = in.U8();
    DrawBackground = in.U8() != 0;
    if (IsAlpha()) {
        ReadDialogImages(in, alpha);
    } else {
        ReadDialogImages(in, bitmaps);
    }
    // The size is stored in every mode, the data only in one.
    const std::uint32_t regionSize = in.U32Le();
    if (ImageMode == 1) {
        WindowRegion = in.ReadRegion(regionSize);
    }
}

}  // namespace vantrel::skin

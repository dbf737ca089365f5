// The skin elements: what each kind of window needs to paint itself. The windows only read them.
// docs/formats/skin.md gives their stored form. GUI thread only; nothing is locked.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "common/bytes.h"
#include "skin/model/colour.h"
#include "skin/model/image.h"
#include "skin/model/window_kind.h"

namespace vantrel::skin {

class SkinReader;

constexpr Colour kDefaultKeyColour = 0x0000FF;

struct SkinElement {
    virtual ~SkinElement() = default;

    // Fills a new element: the payload of its class, then the colours and margin that end every element.
    void Serialize(SkinReader& in);

    Colour TextColour = 0x000000;
    Colour SelectedTextColour = 0x000000;
    Colour SelectionColour = 0x3C3200;
    Colour DisabledTextColour = 0x808080;
    Colour TransparentColour = kDefaultKeyColour;
    Colour BackColour = 0xFFFFFF;
    int Margin = 5;

private:
    virtual void ReadPayload(SkinReader& in) = 0;
};

// An element of the class that the kind uses, with its default values; null for a kind that has none.
std::unique_ptr<SkinElement> MakeElement(WindowKind kind);

struct ButtonElement : SkinElement {
    StateSet StateImages;

    void ReadPayload(SkinReader& in) override;
};

struct AnimateElement : ButtonElement {};

struct HeaderElement : SkinElement {
    StateSet HeaderItemImages;

    void ReadPayload(SkinReader& in) override;
};

// A control that one types or picks a value in.
struct FieldElement : SkinElement {
    StateSet StateImages;
    ImageSlot FrameImage;

    void ReadPayload(SkinReader& in) override;
};

// StateImages is the drop button.
struct DateTimeElement : FieldElement {};

// Edits, rich edits, hot-key and IP-address controls. StateImages is the border.
struct EditElement : FieldElement {
    EditElement() { BackColour = 0x000000; }
};

// What list boxes and drop-down lists share. A is the selection with the focus, B without it.
struct ItemListElement : SkinElement {
    StateSet StateImages;
    ImageSlot ListSelImageA;
    ImageSlot ListSelImageB;
    ImageSlot ListMarkImage;
    Colour ListSelColourA = 0;
    Colour ListSelColourB = 0;

protected:
    void ReadItemFields(SkinReader& in);
};

struct ComboBoxElement : ItemListElement {
    ImageSlot FrameImage;
    int ItemHeight = 0;

    void ReadPayload(SkinReader& in) override;
};

// List boxes, tree views and list views.
struct ListElement : ItemListElement {
    ImageSlot ListExtraImage;

    void ReadPayload(SkinReader& in) override;
};

struct ScrollBarElement : SkinElement {
    enum Set : unsigned {
        kHorizontalTrack,
        kVerticalTrack,
        kHorizontalThumb,
        kVerticalThumb,
        kLeftArrow,
        kRightArrow,
        kUpArrow,
        kDownArrow,
    };

    std::array<StateSet, 8> ScrollBarSets;
    ImageSlot ScrollBarSingle0;  // the corner between two bars
    ImageSlot ScrollBarSingle1;  // the same when the vertical bar is on the left

    void ReadPayload(SkinReader& in) override;
};

// CreateElementFont in skin/paint makes the font.
struct StaticElement : SkinElement {
    std::string FaceName;  // in the system code page
    int FontHeight = 0;

    void ReadPayload(SkinReader& in) override;
};

// Check boxes and radio buttons.
struct CheckElement : SkinElement {
    StateSet UncheckedImages;
    StateSet CheckedImages;

    void ReadPayload(SkinReader& in) override;
};

// The sets are the up, down, left and right arrows.
struct SpinElement : SkinElement {
    std::array<StateSet, 4> SpinSets;

    void ReadPayload(SkinReader& in) override;
};

// The sets are the horizontal and vertical channel, then the horizontal and vertical thumb.
struct SliderElement : SpinElement {
    int EndMargin = 0;

    void ReadPayload(SkinReader& in) override;
};

// The sets are the horizontal and vertical background, then the horizontal and vertical filling.
struct ProgressElement : SliderElement {
    int ProgressMode = 0;  // 1 shows the percentage

    void ReadPayload(SkinReader& in) override;
};

struct GroupBoxElement : SkinElement {
    ImageSlot GroupImage;
    int LineWidth = 0;
    Colour LineColour = 0;

    void ReadPayload(SkinReader& in) override;
};

struct ToolTipElement : SkinElement {
    ImageSlot ToolTipImage;
    int FitFlag = 0;

    void ReadPayload(SkinReader& in) override;
};

struct TabElement : SkinElement {
    enum Set : unsigned { kNormalTab, kSelectedTab, kBand };

    std::array<std::array<ImageSlot, 4>, 3> TabSets;  // by Set, then by the side that the tabs are on
    ImageSlot TabImage0;                              // the body under horizontal tabs
    ImageSlot TabImage1;                              // the body beside vertical tabs

    void ReadPayload(SkinReader& in) override;
};

struct MonthCalElement : SkinElement {
    // The previous-month and the next-month button, each normal and pressed.
    std::array<std::array<ImageSlot, 2>, 2> CalendarPairs;
    // Background, month background, text, title background, title text, trailing text.
    std::array<Colour, 6> CalendarColours{};

    void ReadPayload(SkinReader& in) override;
};

struct BarElement : SkinElement {
    ImageSlot BarImageA;
    ImageSlot BarImageB;

    void ReadPayload(SkinReader& in) override;
};

struct ReBarElement : BarElement {};       // A is the frame, B the client area
struct ControlBarElement : BarElement {};  // A is the horizontal bar, B the vertical one

struct StatusBarElement : BarElement {
    void ReadPayload(SkinReader& in) override;
};

struct MiniFrameElement : BarElement {
    Margins FrameMargins;

    void ReadPayload(SkinReader& in) override;
};

struct ToolBarElement : SkinElement {
    enum Image : unsigned {
        kHorizontalBack,
        kVerticalBack,
        kHorizontalGripper,
        kVerticalGripper,
        kHotButton,
        kPressedButton,
    };
    struct Gradient {
        Colour from = 0;
        Colour to = 0;
    };

    std::array<ImageSlot, 6> ToolBarImages;
    Gradient ToolBarGradientA;  // hot
    Gradient ToolBarGradientB;  // pressed
    Colour ToolBarColour5 = 0;  // separators

    void ReadPayload(SkinReader& in) override;
};

struct MenuElement : SkinElement {
    StateSet MenuImagesA;                // items of a popup menu
    StateSet MenuImagesB;                // items of the menu bar
    std::array<ImageSlot, 2> MenuPairA;  // the check mark, plain and selected
    std::array<ImageSlot, 2> MenuPairB;  // the radio mark, plain and selected
    ImageSlot MenuImage1;                // the menu bar's background
    ImageSlot MenuImage2;                // a popup menu's background
    ImageSlot MenuImage3;                // a separator
    int SideMargin = 0;

    Margins NineGridMargins() const { return {SideMargin, Margin, SideMargin, Margin}; }
    void ReadPayload(SkinReader& in) override;
};

// Dialogs, layered dialogs and frame windows.
struct DialogElement : SkinElement {
    enum CaptionSet : unsigned { kClose, kMaximise, kRestore, kMinimise };

    template <class Image>
    struct Images {
        std::array<std::array<Image, kStateCount>, 4> CaptionSets;
        Image BackgroundImage;  // the frame, and in its middle the client background
        Image DialogImageB;     // the frame of an inactive window
    };

    Images<ImageSlot> bitmaps;  // unless IsAlpha()
    Images<AlphaImage> alpha;   // when IsAlpha()
    std::string FaceName;       // in the system code page
    int CaptionFontHeight = 0;
    Margins FrameMargins;      // top is the height of the caption
    int CaptionTextAlign = 0;  // 0 no text, 1 left, 3 right, otherwise centred
    int CaptionTextTop = 0;
    int IconMode = 0;  // 0 no icon, 1 a small one, otherwise one that fills the caption
    int CaptionTextLeft = 0;
    int CaptionTextRight = 0;
    int CaptionButtonRight = 0;
    int CaptionButtonTop = 0;
    int ImageMode = 0;  // 0 bitmaps, 1 bitmaps and a region, above that images with an alpha channel
    bool DrawBackground = false;
    Bytes WindowRegion;  // RGNDATA; no window applies it

    bool IsAlpha() const { return ImageMode >= 2; }
    void ReadPayload(SkinReader& in) override;
};

}  // namespace vantrel::skin

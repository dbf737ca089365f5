#include "skin/paint/selectors.h"

#include <array>

#include "skin/model/elements.h"

namespace vantrel::skin {
namespace {

LOGFONTW Describe(HGDIOBJ font) {
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description;
}

// Null when the present font is as bold as wanted.
HFONT CreateWithWeight(HDC dc, bool bold) {
    LOGFONTW font = Describe(GetCurrentObject(dc, OBJ_FONT));
    if (bold == (font.lfWeight == FW_BOLD)) {
        return nullptr;
    }
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return CreateFontIndirectW(&font);
}

}  // namespace

BrushSelector::BrushSelector(HDC dc, COLORREF colour)
    : brush_(colour == kHollow ? nullptr : CreateSolidBrush(colour)),
      selection_(dc, brush_ ? brush_.get() : GetStockObject(HOLLOW_BRUSH)) {}

StockObjectSelector::StockObjectSelector(HDC dc, int stockObject, COLORREF textColour) : dc_(dc) {
    SelectStock(stockObject);
    if (textColour != kKeepTextColour) {
        SetTextColour(textColour);
    }
}

StockObjectSelector::~StockObjectSelector() {
    if (oldTextColour_) {
        SetTextColor(dc_, *oldTextColour_);
    }
}

void StockObjectSelector::SelectStock(int stockObject) {
    selection_.emplace(dc_, GetStockObject(stockObject));
}

void StockObjectSelector::SetTextColour(COLORREF colour) {
    const COLORREF replaced = SetTextColor(dc_, colour);
    oldTextColour_ = oldTextColour_.value_or(replaced);
}

BoldFontSelector::BoldFontSelector(HDC dc, bool bold)
    : font_(CreateWithWeight(dc, bold)), selection_(dc, font_.get()) {}

LOGFONTW WithSkinFace(LOGFONTW font, std::string_view faceName, int height) {
    std::array<wchar_t, MAX_PATH> wide{};
    MultiByteToWideChar(CP_ACP, 0, faceName.data(), static_cast<int>(faceName.size()), wide.data(), MAX_PATH);
    lstrcpynW(font.lfFaceName, wide.data(), LF_FACESIZE);
    font.lfHeight = height;
    return font;
}

ui::Font CreateElementFont(const StaticElement& element) {
    LOGFONTW font =
        WithSkinFace(Describe(GetStockObject(DEFAULT_GUI_FONT)), element.FaceName, element.FontHeight);
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    return ui::Font(CreateFontIndirectW(&font));
}

}  // namespace vantrel::skin

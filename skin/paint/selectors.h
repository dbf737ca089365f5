// Pens, brushes and fonts that are made, selected and given back within one scope. GUI thread only.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "ui/gdi.h"

namespace vantrel::skin {

struct StaticElement;

// A solid pen one pixel wide.
class PenSelector {
public:
    PenSelector(HDC dc, COLORREF colour) : pen_(CreatePen(PS_SOLID, 1, colour)), selection_(dc, pen_.get()) {}

private:
    ui::Pen pen_;
    ui::Selection selection_;
};

class BrushSelector {
public:
    static constexpr COLORREF kHollow = 0xFFFFFFFF;

    BrushSelector(HDC dc, COLORREF colour);

private:
    ui::Brush brush_;
    ui::Selection selection_;
};

class StockObjectSelector {
public:
    static constexpr COLORREF kKeepTextColour = 0xFF000000;

    StockObjectSelector(HDC dc, int stockObject, COLORREF textColour = kKeepTextColour);
    ~StockObjectSelector();

    void SelectStock(int stockObject);
    void SetTextColour(COLORREF colour);

private:
    HDC dc_;
    std::optional<ui::Selection> selection_;
    std::optional<COLORREF> oldTextColour_;
};

// The device context's present font, made bold or not bold.
class BoldFontSelector {
public:
    BoldFontSelector(HDC dc, bool bold);

private:
    ui::Font font_;
    ui::Selection selection_;
};

// Gives `font` the height and the face (in the system code page) that a skin names.
LOGFONTW WithSkinFace(LOGFONTW font, std::string_view faceName, int height);
// The default GUI font with the element's height and face.
ui::Font CreateElementFont(const StaticElement& element);

}  // namespace vantrel::skin

// The tool-tips of the caption buttons, in the languages that the library knows.
#pragma once

#include <cstdint>

#include "skin/model/elements.h"

namespace vantrel::skin {

struct CaptionTipTexts {
    const wchar_t* minimise;
    const wchar_t* maximise;
    const wchar_t* close;
    const wchar_t* restore;

    const wchar_t* Of(DialogElement::CaptionSet role) const;
};

CaptionTipTexts GetCaptionTipTexts(std::uint16_t languageId);

}  // namespace vantrel::skin

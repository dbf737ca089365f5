#include "skin/model/caption_tip_texts.h"

namespace vantrel::skin {
namespace {

enum PrimaryLanguage {
    kChinese = 0x04,
    kGerman = 0x07,
    kSpanish = 0x0A,
    kFrench = 0x0C,
    kItalian = 0x10,
    kJapanese = 0x11,
    kRussian = 0x19,
};

constexpr int kPrimaryLanguageBits = 10;
constexpr int kSimplifiedChinese = 2;

}  // namespace

const wchar_t* CaptionTipTexts::Of(DialogElement::CaptionSet role) const {
    switch (role) {
        case DialogElement::kMinimise:
            return minimise;
        case DialogElement::kMaximise:
            return maximise;
        case DialogElement::kRestore:
            return restore;
        default:
            return close;
    }
}

CaptionTipTexts GetCaptionTipTexts(std::uint16_t languageId) {
    switch (languageId & ((1 << kPrimaryLanguageBits) - 1)) {
        case kChinese:
            if (languageId >> kPrimaryLanguageBits == kSimplifiedChinese) {
                return {L"最小化", L"最大化", L"关闭", L"还原"};
            }
            return {L"最小化", L"最大化", L"關閉", L"還原"};
        case kJapanese:
            return {L"最小の化", L"最大の化", L"閉鎖します", L"還元"};
        case kSpanish:
            return {L"minuto", L"máximo", L"cierre", L"restore"};
        case kFrench:
            return {L"minute", L"maximum", L"fin", L"restauration"};
        case kGerman:
            return {L"minuto", L"Maximum", L"Ende", L"Wiederherstellung"};
        case kItalian:
            return {L"resoconto", L"massimo", L"fine", L"restore"};
        case kRussian:
            return {L"мин", L"макс", L"тесное", L"восстановить"};
        default:
            return {L"min", L"max", L"close", L"restore"};
    }
}

}  // namespace vantrel::skin

// The five ad edits, which the general settings and the publishing page both have.
#pragma once

#include "console/model/ad_texts.h"
#include "console/pages/resource_ids.h"
#include "ui/data_exchange.h"

namespace vantrel::console {

inline void ExchangeAds(ui::DataExchange& exchange, AdTexts& ads) {
    exchange.Text(IDC_AD_START, ads.start, AdTexts::kMaxLength);
    exchange.Text(IDC_AD_BUFFER, ads.buffer, AdTexts::kMaxLength);
    exchange.Text(IDC_AD_PAUSE, ads.pause, AdTexts::kMaxLength);
    exchange.Text(IDC_AD_STOP, ads.stop, AdTexts::kMaxLength);
    exchange.Text(IDC_AD_TEXT_LINK, ads.textLink, AdTexts::kMaxLength);
}

}  // namespace vantrel::console

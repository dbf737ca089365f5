#include "ui/data_exchange.h"

#include <commctrl.h>

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "ui/controls.h"
#include "ui/message_box.h"

namespace vantrel::ui {
namespace {

SYSTEMTIME ToSystemTime(std::uint32_t seconds) {
    const platform::LocalTime time = platform::ToLocalTime(seconds);
    const auto word = [](int value) { return static_cast<WORD>(value); };
    return {word(time.year),   word(time.month),  0, word(time.day), word(time.hour),
            word(time.minute), word(time.second), 0};
}

std::uint32_t FromSystemTime(const SYSTEMTIME& time) {
    const std::time_t seconds =
        platform::FromLocalTime({time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond});
    return static_cast<std::uint32_t>(std::clamp<std::time_t>(seconds, 0, UINT32_MAX));
}

}  // namespace

void DataExchange::Refuse(int id, const std::wstring& reason) {
    ok_ = false;
    ShowMessage(dialog_, reason);
    SetFocus(Item(id));
    SendMessageW(Item(id), EM_SETSEL, 0, -1);
}

void DataExchange::Text(int id, std::string& value, std::size_t maxBytes) {
    if (Writing()) {
        SetText(Item(id), value);
    } else if (ok_) {
        std::string text = GetText(Item(id));
        if (text.size() > maxBytes) {
            Refuse(id, L"“请填入不多于" + std::to_wstring(maxBytes) + L"个的字符。”");
        } else {
            value = std::move(text);
        }
    }
}

void DataExchange::Number(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    if (Writing()) {
        SetText(Item(id), std::to_string(value));
    } else if (ok_) {
        const auto number = ParseNumber<std::int64_t>(Trim(GetText(Item(id))));
        if (!number) {
            Refuse(id, L"请键入一个整数。");
        } else if (*number < min || *number > max) {
            Refuse(id,
                   L"“请填入一个在" + std::to_wstring(min) + L"和" + std::to_wstring(max) + L"之间的整数。”");
        } else {
            value = static_cast<std::uint32_t>(*number);
        }
    }
}

void DataExchange::Check(int id, std::uint32_t& value) {
    if (Writing()) {
        SetChecked(Item(id), value != 0);
    } else if (ok_) {
        value = IsChecked(Item(id)) ? 1 : 0;
    }
}

void DataExchange::Radio(std::initializer_list<int> ids, std::uint32_t& value) {
    std::uint32_t index = 0;
    for (const int id : ids) {
        if (Writing()) {
            SetChecked(Item(id), index == value);
        } else if (ok_ && IsChecked(Item(id))) {
            value = index;
        }
        ++index;
    }
}

void DataExchange::Address(int id, Ipv4Address& value) {
    if (Writing()) {
        SendMessageW(Item(id), IPM_SETADDRESS, 0, value.Value());
    } else if (ok_) {
        DWORD address = 0;
        SendMessageW(Item(id), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
        value = Ipv4Address(address);
    }
}

void DataExchange::Time(int id, std::uint32_t& value) {
    SYSTEMTIME time{};
    if (Writing()) {
        time = ToSystemTime(value);
        DateTime_SetSystemtime(Item(id), GDT_VALID, &time);
    } else if (ok_ && DateTime_GetSystemtime(Item(id), &time) == GDT_VALID) {
        value = FromSystemTime(time);
    }
}

}  // namespace vantrel::ui

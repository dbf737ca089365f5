// Moves values between a dialog's controls and its variables. Texts are GBK on the variables' side.
//
// Reading stops at the first control whose content is not allowed: the user is told why, the control
// gets the focus, and its variable and all later ones stay as they were.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "platform/address.h"

namespace vantrel::ui {

class DataExchange {
public:
    enum class Direction { FromControls, ToControls };

    DataExchange(HWND dialog, Direction direction) : dialog_(dialog), direction_(direction) {}

    bool Ok() const { return ok_; }

    void Text(int id, std::string& value, std::size_t maxBytes = std::string::npos);
    void Number(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max);
    // Reads 0 or 1.
    void Check(int id, std::uint32_t& value);
    // A blank address control reads as 0.0.0.0.
    void Address(int id, Ipv4Address& value);
    // A date picker and the seconds since 1970.
    void Time(int id, std::uint32_t& value);

    // The value is the place in `ids` of the checked button; it stays when none is checked.
    void Radio(std::initializer_list<int> ids, std::uint32_t& value);
    template <class Enum>
    requires std::is_enum_v<Enum>
    void Radio(std::initializer_list<int> ids, Enum& value) {
        auto index = static_cast<std::uint32_t>(value);
        Radio(ids, index);
        value = static_cast<Enum>(index);
    }

private:
    bool Writing() const { return direction_ == Direction::ToControls; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    void Refuse(int id, const std::wstring& reason);

    HWND dialog_;
    Direction direction_;
    bool ok_ = true;
};

}  // namespace vantrel::ui

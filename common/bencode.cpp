#include "common/bencode.h"

#include "common/text.h"

namespace vantrel {

BencodeReader::Type BencodeReader::Peek() const {
    switch (position_ < input_.size() ? input_[position_] : '\0') {
        case 'i':
            return Type::Integer;
        case 'l':
            return Type::List;
        case 'd':
            return Type::Dictionary;
        default:
            return Type::String;
    }
}

std::int64_t BencodeReader::Integer() {
    const auto value = ParseNumber<std::int64_t>(IntegerText());
    if (!value) {
        Fail();
    }
    return value.value_or(0);
}

std::string_view BencodeReader::String() {
    const auto length = ParseNumber<std::size_t>(TakeUntil(':'));
    if (!length || *length >= input_.size() - position_) {
        Fail();
        return {};
    }
    position_ += *length;
    return input_.substr(position_ - *length, *length);
}

void BencodeReader::Skip() {
    switch (Peek()) {
        case Type::Integer:
            IntegerText();
            break;
        case Type::String:
            String();
            break;
        case Type::List:
            ForEachElement([this] { Skip(); });
            break;
        case Type::Dictionary:
            ForEachKey([this](std::string_view) { Skip(); });
            break;
    }
}

bool BencodeReader::Consume(char wanted) {
    if (!ok_ || position_ == input_.size() || input_[position_] != wanted) {
        return false;
    }
    ++position_;
    return true;
}

std::string_view BencodeReader::TakeUntil(char end) {
    const std::size_t found = ok_ ? input_.find(end, position_) : kNotFound;
    if (found == kNotFound) {
        Fail();
        return {};
    }
    const std::string_view text = input_.substr(position_, found - position_);
    position_ = found + 1;
    return text;
}

std::string_view BencodeReader::IntegerText() {
    if (!Consume('i')) {
        Fail();
    }
    return TakeUntil('e');
}

void BencodeReader::Enter(char opening) {
    if (!Consume(opening) || ++depth_ > kMaxDepth) {
        Fail();
    }
}

bool BencodeReader::HasMore() {
    if (Consume('e') || (position_ == input_.size() && depth_ == 1)) {
        --depth_;
        return false;
    }
    if (position_ == input_.size()) {
        Fail();
    }
    return ok_;
}

}  // namespace vantrel

#include "server/admin/web_page.h"

#include <algorithm>
#include <optional>

#include "common/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kMarker = "%%%";
constexpr std::size_t kMaxCommandSize = 10239;
constexpr std::int64_t kMaxFieldWidth = 4096;

struct Conversion {
    bool alignLeft = false;
    bool padWithZeros = false;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char type = '\0';
};

std::string_view TakeWhile(std::string_view& rest, std::string_view characters) {
    const std::string_view taken = rest.substr(0, rest.find_first_not_of(characters));
    rest.remove_prefix(taken.size());
    return taken;
}

std::size_t TakeWidth(std::string_view& rest) {
    return static_cast<std::size_t>(std::min(LeadingNumber(TakeWhile(rest, "0123456789")), kMaxFieldWidth));
}

// `rest` starts after the percent sign.
Conversion TakeConversion(std::string_view& rest) {
    const std::string_view flags = TakeWhile(rest, "-0");
    Conversion conversion{.alignLeft = Contains(flags, "-"), .padWithZeros = Contains(flags, "0")};
    conversion.width = TakeWidth(rest);
    if (!TakeWhile(rest, ".").empty()) {
        conversion.precision = TakeWidth(rest);
    }
    if (!rest.empty()) {
        conversion.type = rest.front();
        rest.remove_prefix(platform::GbkCharLength(rest, 0));
    }
    return conversion;
}

std::string NumberText(const Conversion& conversion, std::uint32_t value) {
    const bool negative = conversion.type == 'd' && static_cast<std::int32_t>(value) < 0;
    const std::string sign = negative ? "-" : "";
    const std::string digits = std::to_string(negative ? 0 - value : value);
    const bool fillsWidth = conversion.padWithZeros && !conversion.alignLeft && conversion.width > 0;
    const std::size_t wanted = conversion.precision.value_or(fillsWidth ? conversion.width - sign.size() : 0);
    return sign + std::string(wanted - std::min(wanted, digits.size()), '0') + digits;
}

std::string Convert(const Conversion& conversion, const WebPage::Argument& argument) {
    const auto* text = std::get_if<std::string_view>(&argument);
    std::string field;
    if (text != nullptr && conversion.type == 's') {
        field = CutTo(*text, conversion.precision.value_or(text->size()));
    } else if (text == nullptr && (conversion.type == 'd' || conversion.type == 'u')) {
        field = NumberText(conversion, std::get<std::uint32_t>(argument));
    } else {
        return {};
    }
    const std::string padding(conversion.width - std::min(conversion.width, field.size()), ' ');
    return conversion.alignLeft ? field + padding : padding + field;
}

}  // namespace

void WebPage::AppendItem(std::string_view format, std::initializer_list<Argument> arguments) {
    std::string item;
    const Argument* next = arguments.begin();
    while (!format.empty()) {
        const TextHalves halves = SplitAtFirst(format, '%');
        item += halves.before;
        format = halves.after;
        const Conversion conversion = TakeConversion(format);
        if (conversion.type == '%') {
            item += '%';
        } else if (next != arguments.end()) {
            item += Convert(conversion, *next++);
        }
    }
    full_ = full_ || text_.size() + item.size() > itemLimit_;
    if (!full_) {
        text_ += item;
    }
}

std::string WebPage::Expand(std::string_view source, const Command& run) {
    WebPage page;
    page.itemLimit_ -= std::min(source.size(), kMaxSize);
    for (std::size_t start = source.find(kMarker); start != kNotFound; start = source.find(kMarker)) {
        const std::string_view inside = source.substr(start + kMarker.size());
        const std::size_t length = inside.find(kMarker);
        if (length > kMaxCommandSize) {
            break;
        }
        page.text_ += source.substr(0, start);
        run(inside.substr(0, length), page);
        source = inside.substr(length + kMarker.size());
    }
    page.text_ += source;
    return std::move(page.text_);
}

}  // namespace vantrel

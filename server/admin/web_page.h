// Fills a page of the web folder: each %%%command%%% is replaced by what the command writes.
// A WebPage belongs to the thread of its request.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel {

class WebPage {
public:
    static constexpr std::size_t kMaxSize = std::size_t{4} << 20;

    using Argument = std::variant<std::string_view, std::uint32_t>;

    // Appends one item. The format knows %s, %d, %u and %%, with the flags '-' and '0', a width and a
    // precision; any other conversion, and one whose argument is missing or of the other type, gives
    // nothing. An item that would not fit is dropped, and so is every later one.
    void AppendItem(std::string_view format, std::initializer_list<Argument> arguments);

    using Command = std::function<void(std::string_view command, WebPage& page)>;
    // A marker that is not closed, or too long, ends the expansion: the rest is kept as it stands.
    static std::string Expand(std::string_view source, const Command& run);

private:
    std::string text_;
    // Leaves room for the page's own text, so that a long list does not cost the page its end.
    std::size_t itemLimit_ = kMaxSize;
    bool full_ = false;
};

}  // namespace vantrel

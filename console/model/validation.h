// The checks on the general settings that go beyond a length or a range.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::console {

struct DomainCheck {
    std::string domain;     // cleaned and in upper case; empty when refused
    std::string complaint;  // for the provider; empty when there is nothing to say
};
DomainCheck ValidateDomainText(std::string_view text);

// The server takes a text with "cmd:" in it for a switch, and would apply none of the settings.
bool IsUsablePassword(std::string_view password);

}  // namespace vantrel::console

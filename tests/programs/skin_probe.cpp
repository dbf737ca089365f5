// Loads each skin file that it is given without a window system, and prints a line of JSON about it.
#include <iostream>

#include "common/text.h"
#include "skin/model/skin_manager.h"
#include "tests/unit/support/skin_backend.h"

namespace vantrel::skin {
namespace {

constexpr std::uint32_t kExtraIdsProbed = 200;

std::string Quoted(std::wstring_view text) {
    std::string quoted = "\"";
    for (const wchar_t character : text) {
        quoted += Format("\\u%04x", static_cast<unsigned>(character));
    }
    return quoted + '"';
}

void Append(std::string& list, const std::string& item) {
    list += (list.empty() ? "" : ",") + item;
}

void Probe(const char* path) {
    SkinManager manager;
    test::RecordingSkinBackend backend;
    const bool loaded = manager.Load(path, backend);

    std::string messages;
    for (const std::wstring& message : backend.messages) {
        Append(messages, Quoted(message));
    }
    std::string backColours;
    std::string extras;
    for (int number = WK_BUTTON; number <= WK_MINIFRAME; ++number) {
        const auto kind = static_cast<WindowKind>(number);
        Append(backColours, std::to_string(manager.GetElement<SkinElement>(kind).BackColour));
        for (std::uint32_t id = 0; id < kExtraIdsProbed; ++id) {
            if (manager.FindExtraElement(id, kind)) {
                Append(extras, Format("[%u,%d]", id, number));
            }
        }
    }
    std::string buttonWidths;
    for (const ImageSlot& image : manager.GetElement<ButtonElement>(WK_BUTTON).StateImages) {
        Append(buttonWidths, std::to_string(image.width));
    }
    std::cout << R"({"loaded":)" << loaded << R"(,"messages":[)" << messages << R"(],"backs":[)"
              << backColours << R"(],"extras":[)" << extras << R"(],"button_widths":[)" << buttonWidths
              << "]}\n";
}

}  // namespace
}  // namespace vantrel::skin

int main(int count, char** arguments) {
    for (const char* path : std::span(arguments, static_cast<size_t>(count)).subspan(1)) {
        vantrel::skin::Probe(path);
    }
}

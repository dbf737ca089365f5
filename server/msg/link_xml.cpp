#include "server/msg/link_xml.h"

#include <tinyxml.h>

#include <algorithm>

#include "common/built_in.h"
#include "common/text.h"

namespace vantrel {
namespace {

constexpr const char* kRootName = "Acc";
// The parser recurses into nested elements, so their number bounds the stack that it needs.
constexpr int kMaxTags = 512;

using Attributes = std::initializer_list<std::pair<const char*, std::string_view>>;

bool SetAttributes(TiXmlElement& element, Attributes attributes) {
    for (const auto& [name, value] : attributes) {
        // The printer copies everything from "&#x" to the next ';' unescaped, quotes included.
        if (value.find("&#x") != kNotFound) {
            return false;
        }
        element.SetAttribute(name, std::string(value).c_str());
    }
    return true;
}

std::string Print(const TiXmlElement& root) {
    TiXmlPrinter printer;
    root.Accept(&printer);
    return printer.CStr();
}

std::string_view AttributeOf(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::optional<std::string> MakeShareDocument(const RequestKey& checkKey, const LinkShareRecord& record) {
    TiXmlElement item("item");
    if (!SetAttributes(item, {{"url", record.url},
                              {"refer", built_in::kLinkRefererUrl},
                              {"hash", HashToHex(record.hash)},
                              {"size", std::to_string(record.size)},
                              {"title", record.title},
                              {"type", "mp4"},
                              {"web", ""}})) {
        return std::nullopt;
    }
    TiXmlElement root(kRootName);
    SetAttributes(root, {{"md5", HashToHex(checkKey)}});
    root.InsertEndChild(item);
    return Print(root);
}

std::optional<std::string> MakeQueryDocument(const RequestKey& checkKey, std::string_view url) {
    TiXmlElement root(kRootName);
    if (!SetAttributes(root, {{"md5", HashToHex(checkKey)}, {"url", url}})) {
        return std::nullopt;
    }
    return Print(root);
}

std::optional<LinkReply> ParseLinkReply(std::string_view body) {
    if (std::ranges::count(body, '<') > kMaxTags) {
        return std::nullopt;
    }
    // The parser can step over the first NUL after a document that is cut short.
    const std::string text = std::string(body) + std::string(4, '\0');
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    const TiXmlElement* root = document.FirstChildElement(kRootName);
    if (document.Error() || root == nullptr) {
        return std::nullopt;
    }

    LinkReply reply{.checkText = std::string(AttributeOf(*root, "md5"))};
    if (LeadingNumber(AttributeOf(*root, "result")) == 1) {
        reply.hash = HexToHash(AttributeOf(*root, "hash"));
    }
    if (const TiXmlElement* item = root->FirstChildElement()) {
        reply.url = AttributeOf(*item, "url");
        reply.size = ParseNumber<std::uint32_t>(AttributeOf(*item, "size")).value_or(0);
    }
    return reply;
}

}  // namespace vantrel

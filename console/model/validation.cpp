/*
 * Checks the domain and the password that a provider types. ValidateDomainText upper-cases the
 * text before it looks for the scheme and filters characters, since both steps know capitals only.
 * An empty domain is accepted without a complaint.
 */
#include "console/model/validation.h"

#include "common/admin_protocol.h"
#include "common/text.h"

namespace vantrel::console {
namespace {

// With a colon and five digits, this is what a link code has room for.
constexpr std::size_t kMaxDomainLength = 23;
constexpr std::string_view kSchemePrefix = "HTTP://";

std::string KeepDomainCharacters(std::string_view text) {
    std::string kept;
    // Steps by whole GBK characters, because the second byte of one can equal an ASCII capital and
    // would otherwise be kept as a letter.
    for (std::size_t at = 0; at < text.size(); at += platform::GbkCharLength(text, at)) {
        const char c = text[at];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') {
            kept += c;
        }
    }
    return kept;
}

}  // namespace

DomainCheck ValidateDomainText(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() > kMaxDomainLength) {
        return {.complaint = Gbk("域名长度不能大于: 23字节")};
    }
    std::string domain = ToUpper(text);
    const std::size_t firstDot = domain.find('.');
    if (firstDot == 0 || firstDot == domain.rfind('.')) {
        return {.complaint = Gbk("域名格式必须是: xxx.xxx.xxx")};
    }
    if (const std::size_t prefix = FindText(domain, kSchemePrefix); prefix != kNotFound) {
        domain.erase(0, prefix + kSchemePrefix.size());
    }
    if (Contains(domain, "-")) {
        return {.complaint = Gbk("抱歉,暂时不支持带'-'字符的域名")};
    }
    return {.domain = KeepDomainCharacters(domain)};
}

bool IsUsablePassword(std::string_view password) {
    return password.find(kAdminSwitchMark) == kNotFound;
}

}  // namespace vantrel::console

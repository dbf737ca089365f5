// The input is read as each of "ip.rule", "dn.rule" and "ip.txt".
#include "server/admin/rule_file.h"

#include <cstdint>

#include "common/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = vantrel::AsText(std::as_bytes(std::span(data, size)));
    vantrel::ParseIpRuleFile(text);
    vantrel::ParseDomainRuleFile(text);
    vantrel::ParseAddressRanges(text);
    return 0;
}

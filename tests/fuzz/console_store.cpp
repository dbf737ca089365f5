// The input is a "set.db". Whatever was read from it must survive saving, the server must read the rule
// files made from it to their end, and every walk must end.
#include <cstdlib>

#include "console/model/local_store.h"
#include "console/model/server_files.h"
#include "server/admin/rule_file.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    console::CLocalStore store("");
    store.Decode(std::as_bytes(std::span(data, size)));

    const Bytes saved = store.Encode();
    console::CLocalStore again("");
    if (!again.Decode(saved) || again.Encode() != saved) {
        std::abort();
    }

    if (!ParseIpRuleFile(console::IpRuleFileText(store.ipRules)).wellFormed ||
        !ParseDomainRuleFile(console::DomainRuleFileText(store.domainRules)).wellFormed) {
        std::abort();
    }

    while (!store.dirs.All().empty()) {
        const std::string path = store.dirs.All().back().path;
        store.dirs.MarkDirTree(path, true, "now");
        store.dirs.RemoveDirTree(path);
    }
    return 0;
}

// Turns the server's list of published files into links, and writes them to a file for the provider.
// Any thread may call these.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/task_records.h"
#include "netlib/lintrove.h"

namespace vantrel::netlib {

struct LinkStyle {
    LinkForm linkForm = LinkForm::Http;
    NameForm nameForm = NameForm::FileName;
    // How players reach the server, as the settings spell it.
    std::string address;
    std::string port;
    std::string rezoKey;
};

// In GBK, without a line end.
std::string MakeLink(const ExportLinkRecord& record, const LinkStyle& style);

// Writes a file named for this second into "export" under `folder`, and shows it in Explorer.
NetErrorCode WriteExportFile(const std::string& folder, std::span<const ExportLinkRecord> records,
                             const LinkStyle& style);

}  // namespace vantrel::netlib

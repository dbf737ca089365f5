// What the library reads from "main.ini", which it never writes. Every call reads the file anew, and any
// thread may make it.
#pragma once

#include <cstdint>
#include <string>

#include "netlib/links/link_export.h"

namespace vantrel::netlib {

// Both end with a backslash.
std::string LibraryFolder();
std::string HostFolder();

struct ServerPorts {
    std::uint16_t command = 0;
    std::uint16_t playerHttp = 0;
};
// From the user's own settings where Windows has them, else from those beside the library.
ServerPorts ReadServerPorts();

// The rest comes from the settings beside the host program.
LinkStyle ReadLinkStyle(LinkForm linkForm, NameForm nameForm);
std::string ReadRezoKey();
std::string ReadAnonymousFtpPassword();
std::string ReadDownloadFolder();

}  // namespace vantrel::netlib

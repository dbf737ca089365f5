// The rows of the online page's two lists. Nothing here holds state.
#pragma once

#include <array>
#include <string>

#include "netlib/entries.h"

namespace vantrel::console {

using OnlineRow = std::array<std::string, 5>;

// Name, connections, speed, sources, amount sent.
OnlineRow ResourceRow(const netlib::DirTaskEntry& task);
// Address, speed, amount sent, network type, time connected.
OnlineRow UserRow(const netlib::PeerEntry& peer);

}  // namespace vantrel::console

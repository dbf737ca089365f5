// The files that the console writes for the server, into the folder that the two share.
// Each function says whether its file was written. Only the window thread calls them.
#pragma once

#include "console/model/local_store.h"

namespace vantrel::console {

// Sets the console's keys of "main.ini". The server's keys stay, and so does the remote login, which
// the provider enters there by hand.
bool WriteMainIni(const CLocalStore& store);

bool WriteIpRuleFile(const CLocalStore& store);
bool WriteDomainRuleFile(const CLocalStore& store);

// The main folders, for the browser administration. Not written when that is not installed.
bool WriteShareFolderList(const CLocalStore& store);

}  // namespace vantrel::console

// The files that the console writes for the server, into the folder that the two share.
// Each function says whether its file was written. Only the window thread calls them.
#pragma once

#include "console/model/local_store.h"

namespace vantrel::console {

// Sets the console's keys of "main.ini". The server's keys stay, and so does the remote login, which
// the provider enters there by hand. Nothing is written when the global ad is longer than the server reads.
bool WriteMainIni(const CLocalStore& store);

// A rule file whose text is longer than the server reads is not written.
bool WriteIpRuleFile(const CLocalStore& store);
bool WriteDomainRuleFile(const CLocalStore& store);
std::string IpRuleFileText(const IpRuleSet& rules);
std::string DomainRuleFileText(const DomainRuleSet& rules);

// The main folders, for the browser administration. Not written when that is not installed, nor when
// the text is longer than the server reads.
bool WriteShareFolderList(const CLocalStore& store);
std::string ShareFolderListText(const CLocalStore& store);
bool ShareFolderListFits(const CLocalStore& store);

}  // namespace vantrel::console

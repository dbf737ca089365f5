// The files that the console writes for the server, into the folder that the two share.
// Each function says whether its file was written. Only the window thread calls them.
#pragma once

#include "console/model/local_store.h"

namespace vantrel::console {

// Sets the console's keys of "main.ini". The server's keys stay, and so does the remote login, which
// the provider enters there by hand. Nothing is written when the global ad is longer than the server reads,
// or when a text value holds a line break or a NUL, which would end it early in the file.
bool WriteMainIni(const CLocalStore& store);

// Whether the server's reader of "dn.rule" takes the host as the one entry that the console shows: its
// line may be empty, which is left out, but not the line that ends a list, and no character in it may be
// below a blank (a line break or a NUL would end the entry early, and no other such character is in a
// host that the server matches).
bool IsRuleHost(std::string_view host);

// A rule file whose text is longer than the server reads is not written, nor "dn.rule" while a host is
// not a rule host.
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

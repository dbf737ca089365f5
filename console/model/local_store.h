// Everything that the console remembers, and its file "set.db" (docs/formats/console-store.md).
// Only the window thread uses it.
#pragma once

#include <string>

#include "common/bytes.h"
#include "console/model/dir_list.h"
#include "console/model/records.h"

namespace vantrel::console {

class CLocalStore {
public:
    // `folder` is the console's own, where the server's files lie too.
    explicit CLocalStore(std::string folder) : folder_(std::move(folder)) {}

    const std::string& Folder() const { return folder_; }

    // A missing file leaves the defaults. Of a damaged one, what precedes the damage is taken, and the
    // file is kept as "set.db.damaged", since the next save replaces it.
    void Load();
    // When this fails, the old file is still whole.
    bool Save() const;

    // False when the bytes end too early.
    bool Decode(ByteSpan bytes);
    Bytes Encode() const;

    DirList dirs;
    GeneralSettingsRecord general;
    IpRuleSet ipRules;
    DomainRuleSet domainRules;
    ExportSettingsRecord exportChoices;

private:
    std::string folder_;
};

}  // namespace vantrel::console

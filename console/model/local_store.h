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

    enum class LoadOutcome {
        Read,        // also when there is no file or an empty one, which leaves the defaults
        Damaged,     // what precedes the damage was taken, and a copy of the file is kept
        Unreadable,  // the file is left as it is, and is never saved over; Obstacle() says why
    };
    // A copy of a damaged file is kept beside it, since the next save replaces it: "set.db.damaged",
    // or when that is taken "set.db.damaged.2" and so on. Only a file that is not there at all leaves
    // the defaults; one that is there but cannot be read, or whose copy cannot be made, counts as
    // unreadable.
    LoadOutcome Load();
    // When this fails, the old file is still whole. It fails after an unreadable file, and when a link
    // that leads nowhere has taken the file's name since the load.
    bool Save() const;

    // Why the last load found the file unreadable.
    enum class LoadObstacle {
        None,
        NoAccess,  // its size or its bytes were refused: no right, a folder in its place, held open
        NoTarget,  // a link whose target is not there: a drive that is gone, a file where a folder should be
        TooLong,   // longer than a load takes in
        NoCopy,    // damaged, and its copy could not be made: every name is taken or the folder refuses
    };
    LoadObstacle Obstacle() const { return obstacle_; }

    // False when the bytes end too early.
    bool Decode(ByteSpan bytes);
    Bytes Encode() const;

    DirList dirs;
    GeneralSettingsRecord general;
    IpRuleSet ipRules;
    DomainRuleSet domainRules;
    ExportSettingsRecord exportChoices;

private:
    bool KeepDamagedCopy(ByteSpan bytes) const;

    LoadOutcome Refuse(LoadObstacle obstacle);

    std::string folder_;
    // Anything but None forbids every save.
    LoadObstacle obstacle_ = LoadObstacle::None;
};

}  // namespace vantrel::console

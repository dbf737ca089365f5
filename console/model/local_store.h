// Everything that the console remembers, and its file "set.db" (docs/formats/console-store.md).
// Only the window thread uses it.
#pragma once

#include <functional>
#include <string>

#include "common/bytes.h"
#include "console/model/dir_list.h"
#include "console/model/records.h"
#include "platform/file.h"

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
    // When this fails, the old file is still whole, and SaveObstacle() and KeptAt() say why and where.
    // It fails after an unreadable file, and when anything but a store has taken one of its names.
    //
    // Whatever holds the name when the new file goes in has been judged first: the new file is written as
    // "set.db.new", what holds "set.db" is moved to "set.db.old" and judged there, and the new file then
    // takes the name only if it is still free. A store goes; anything else is moved back, or stays as
    // "set.db.old" when the name has been taken meanwhile. A load that finds no "set.db" but a
    // "set.db.old" takes that, so a kill at any step leaves the old store or the new one.
    bool Save();

    // Why the last save saved nothing.
    enum class SaveObstacle {
        None,
        Refused,  // the load found the file unreadable, and it is never saved over
        // "set.db.old" holds what is not a store, or a store that could not be removed, or what it holds
        // kept the store at "set.db" from being moved aside.
        OldNameTaken,
        CannotWrite,  // "set.db.new" could not be written: the folder refuses, or the disk is full
        NameTaken,    // "set.db" holds what is not a store: a link, a folder, or a file that may not be moved
        Displaced,    // another program's file or link took "set.db.new" while it went in
    };
    SaveObstacle LastSaveObstacle() const { return saveObstacle_; }
    // Where the store that was there before a save that failed has been left.
    enum class Kept {
        AtItsName,  // "set.db", or nothing when there was none
        Aside,      // "set.db.old"
        Nowhere,    // another program's entry has taken its place
    };
    Kept KeptAt() const { return kept_; }

    // The steps of a save, in order. Each ends with the files as a kill there would leave them.
    enum class SaveStep {
        Written,     // "set.db.new" holds the new store
        MovedAside,  // what held "set.db" is now "set.db.old", or the name was free
        PlacedIn,    // "set.db" is the new store; "set.db.old" still holds the old one
    };
    // Tests stand in for another program, or for a kill, between the steps.
    std::function<void(SaveStep)> atStep;

    // Why the last load found the file unreadable.
    enum class LoadObstacle {
        None,
        NoAccess,  // its size or its bytes were refused: no right, a folder in its place, held open
        NoTarget,  // a link whose target is not there: a drive that is gone, a file where a folder should be
        TooLong,   // longer than a load takes in
        NoCopy,    // damaged, and its copy could not be made: every name is taken or the folder refuses
        // A link that leads to a file elsewhere, or a file with another name elsewhere: the console never
        // makes either, so it is somebody else's, and a save could never replace it. "set.db.old" may hold
        // the last store that was saved.
        Foreign,
        // No "set.db", and the "set.db.old" that a stopped close leaves cannot be taken back as the store:
        OldForeign,   // a link, or a file with another name elsewhere
        OldFolder,    // a folder
        OldNoAccess,  // its size, its bytes or its rename were refused: no right, held open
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
    LoadObstacle TakeBackOld() const;
    bool HasOnlyOwnNames(const platform::File& file) const;

    // What a save finds at a name, as the load would judge it.
    enum class Holder {
        Nothing,
        Store,  // a file that a load could take in; a damaged one has had its copy kept
        Other,  // anything that a save must never take the place of
    };
    Holder Judge(const std::string& path) const;
    void Reach(SaveStep step) const;

    LoadOutcome Refuse(LoadObstacle obstacle);
    bool Fail(SaveObstacle obstacle, Kept kept);

    std::string folder_;
    // Anything but None forbids every save.
    LoadObstacle obstacle_ = LoadObstacle::None;
    SaveObstacle saveObstacle_ = SaveObstacle::None;
    Kept kept_ = Kept::AtItsName;
};

}  // namespace vantrel::console

#include "console/model/local_store.h"

#include <algorithm>
#include <type_traits>

#include "common/archive.h"
#include "common/path.h"
#include "common/text.h"
#include "console/model/server_files.h"
#include "platform/file.h"

namespace vantrel::console {
namespace {

constexpr std::string_view kFileName = "set.db";
constexpr std::string_view kDamagedFileName = "set.db.damaged";
// The two names of a save's steps.
constexpr std::string_view kNewFileName = "set.db.new";
constexpr std::string_view kOldFileName = "set.db.old";
// Beyond this many copies the file itself is left alone.
constexpr int kMaxDamagedCopies = 100;
// What the console writes is a few KiB for each folder; a longer file is not its.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 30;

template <class T, class Record>
concept Is = std::same_as<std::remove_const_t<T>, Record>;

// The order of the fields in the file, for reading and for writing.

void Serialize(auto& archive, Is<PublishedDirRecord> auto& entry) {
    auto& settings = entry.settings;
    archive(entry.name, entry.path, settings.adText, entry.publishTime, entry.published, settings.upLimit,
            settings.npLimit, settings.srcLimit, settings.antiLeech, settings.antiDownload, entry.reserved,
            entry.parentPath);
}

void Serialize(auto& archive, Is<GeneralSettingsRecord> auto& general) {
    archive(general.isOpenPort80, general.bStartHttpService, general.isRemoteAdmin, general.AddrStyle,
            general.bUseGlobalAdPath, general.htpLimit, general.npLimit, general.upLimit, general.srcLimit,
            general.IP, general.htpPort, general.DomainSite, general.remotePwd, general.protectPwd,
            general.remoteUser, general.defaultADAddr);
}

void Serialize(auto& archive, Is<IpRangeRecord> auto& range) {
    archive(range.start, range.end);
}

template <class Rules>
requires Is<Rules, IpRuleSet> || Is<Rules, DomainRuleSet>
void Serialize(auto& archive, Rules& rules) {
    archive(rules.isActive, rules.allow_deny, rules.allowList, rules.denyList);
}

void Serialize(auto& archive, Is<ExportSettingsRecord> auto& choices) {
    archive(choices.scheme, choices.condition, choices.nameForm, choices.keyword, choices.sorted,
            choices.fromTime, choices.toTime, choices.folder);
}

void Serialize(auto& archive, Is<CLocalStore> auto& store) {
    archive(store.dirs, store.general, store.ipRules, store.domainRules, store.exportChoices);
}

template <class T>
concept Number = std::same_as<T, std::uint32_t> || std::is_enum_v<T> || std::same_as<T, Ipv4Address>;

class Writer {
public:
    void operator()(const auto&... fields) { (Write(fields), ...); }
    Bytes Release() { return out_.Release(); }

private:
    template <class T>
    void Write(const T& field) {
        if constexpr (std::same_as<T, Ipv4Address>) {
            out_.AppendU32Le(field.Value());
        } else if constexpr (Number<T>) {
            out_.AppendU32Le(static_cast<std::uint32_t>(field));
        } else {
            Serialize(*this, field);
        }
    }
    void Write(const std::string& text) { WriteArchiveText(out_, text); }
    void Write(const DirList& dirs) { WriteList(dirs.All()); }
    template <class T>
    void Write(const std::vector<T>& list) {
        WriteList(list);
    }

    void WriteList(const auto& list) {
        out_.AppendU32Le(static_cast<std::uint32_t>(list.size()));
        for (const auto& element : list) {
            Write(element);
        }
    }

    ByteBuffer out_;
};

// From the first field that is cut short on, it leaves everything as it is.
class Reader {
public:
    explicit Reader(ByteSpan bytes) : in_(bytes) {}

    void operator()(auto&... fields) { (Read(fields), ...); }
    bool Ok() const { return in_.Ok(); }

private:
    template <class T>
    void Read(T& field) {
        if constexpr (Number<T>) {
            Assign(field, static_cast<T>(in_.U32Le()));
        } else {
            Serialize(*this, field);
        }
    }
    void Read(std::string& text) { Assign(text, ReadArchiveText(in_)); }
    void Read(DirList& dirs) {
        ReadList<PublishedDirRecord>([&](PublishedDirRecord entry) { dirs.Append(std::move(entry)); });
    }
    template <class T>
    void Read(std::vector<T>& list) {
        ReadList<T>([&](T element) { list.push_back(std::move(element)); });
    }
    // These texts are values of the server's main.ini, which Windows writes only up to a NUL and
    // which a line break ends, so the server would read another value than the console holds: either
    // in one is damage, and the record is left as it was.
    void Read(GeneralSettingsRecord& general) {
        GeneralSettingsRecord read = general;
        Serialize(*this, read);
        const std::string* const iniValues[] = {&read.DomainSite, &read.protectPwd, &read.defaultADAddr};
        if (std::ranges::any_of(iniValues, [](const std::string* value) {
                return value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
            })) {
            in_.Fail();
            return;
        }
        general = std::move(read);
    }
    // The only lists of texts are the hosts of the domain rules. Each is a line of the server's rule
    // file, so one that the server would read as another entry, or as the end of its list, is damage.
    void Read(std::vector<std::string>& hosts) {
        ReadList<std::string>([&](std::string host) {
            if (IsRuleHost(host)) {
                hosts.push_back(std::move(host));
            } else {
                in_.Fail();
            }
        });
    }

    // The count reserves nothing, so a wrong one costs no more than the file is long.
    template <class T>
    void ReadList(const auto& append) {
        for (std::uint32_t left = in_.U32Le(); left > 0 && Ok(); --left) {
            T element;
            Read(element);
            if (Ok()) {
                append(std::move(element));
            }
        }
    }

    template <class T>
    void Assign(T& field, T value) {
        if (Ok()) {
            field = std::move(value);
        }
    }

    WireReader in_;
};

// All of the file, through its handle; nothing when a read fails or it is longer than `limit`.
std::optional<Bytes> ReadThrough(const platform::File& file, std::size_t limit) {
    Bytes bytes;
    std::size_t chunk = 64 * 1024;
    for (;;) {
        const std::size_t start = bytes.size();
        bytes.resize(start + chunk);
        const auto got = file.ReadAt(start, std::span(bytes).subspan(start));
        if (!got) {
            return std::nullopt;
        }
        bytes.resize(start + *got);
        if (bytes.size() > limit) {
            return std::nullopt;
        }
        if (*got < chunk) {
            return bytes;
        }
        chunk = std::min(bytes.size(), limit + 1 - bytes.size());
    }
}

// Whether the name leads to the file written, holding what was written: read through one handle, since a
// file that another program made in place of the written one may be given its number again.
bool HoldsWritten(const std::string& path, ByteSpan content, const platform::FileIdentity& written) {
    const platform::File file = platform::File::Open(path, platform::File::Mode::Read);
    if (!file || file.Identity() != written) {
        return false;
    }
    const auto read = ReadThrough(file, content.size());
    return read && std::ranges::equal(*read, content);
}

}  // namespace

bool CLocalStore::Decode(ByteSpan bytes) {
    Reader reader(bytes);
    reader(*this);
    return reader.Ok();
}

Bytes CLocalStore::Encode() const {
    Writer writer;
    writer(*this);
    return writer.Release();
}

// Every copy is a file of its own, so that a second damaged start cannot replace the first one's.
bool CLocalStore::KeepDamagedCopy(ByteSpan bytes) const {
    for (int copy = 1; copy <= kMaxDamagedCopies; ++copy) {
        std::string name(kDamagedFileName);
        if (copy > 1) {
            name += '.' + std::to_string(copy);
        }
        const std::string path = JoinPath(folder_, name);
        // A copy that is there but may not be looked at is taken too.
        if (platform::IsMissing(path)) {
            return platform::WriteWholeFile(path, bytes);
        }
    }
    return false;
}

CLocalStore::LoadOutcome CLocalStore::Refuse(LoadObstacle obstacle) {
    obstacle_ = obstacle;
    return LoadOutcome::Unreadable;
}

// A save that was stopped after it moved the old store aside left it there. Only a plain file of that
// one name is taken back: a rename of a link would carry off the file that it leads to.
CLocalStore::LoadObstacle CLocalStore::TakeBackOld() const {
    const std::string old = JoinPath(folder_, kOldFileName);
    if (!platform::FileSize(old)) {
        return platform::IsFolder(old) && platform::IsOwnEntry(old)     ? LoadObstacle::OldFolder
               : platform::LeadsNowhere(old) || platform::IsFolder(old) ? LoadObstacle::OldForeign
                                                                        : LoadObstacle::OldNoAccess;
    }
    if (!platform::IsOwnEntry(old)) {
        return LoadObstacle::OldForeign;
    }
    if (!platform::File::Open(old, platform::File::Mode::UpdateSoleName)) {
        const platform::File file = platform::File::Open(old, platform::File::Mode::Read);
        return file && file.NameCount() > 1U ? LoadObstacle::OldForeign : LoadObstacle::OldNoAccess;
    }
    return platform::RenameFile(old, JoinPath(folder_, kFileName), platform::IfExists::Fail)
               ? LoadObstacle::None
               : LoadObstacle::OldNoAccess;
}

// A second name of the file elsewhere may be another program's, as a link may lead to its file. A kill
// while a close placed the new store leaves it under the console's own "set.db.new" too.
bool CLocalStore::HasOnlyOwnNames(const platform::File& file) const {
    const auto names = file.NameCount();
    if (names == 1U) {
        return true;
    }
    const std::string fresh = JoinPath(folder_, kNewFileName);
    return names == 2U && platform::IsOwnEntry(fresh) && platform::GetFileIdentity(fresh) == file.Identity();
}

CLocalStore::LoadOutcome CLocalStore::Load() {
    const std::string path = JoinPath(folder_, kFileName);
    if (platform::IsMissing(path)) {
        if (platform::IsMissing(JoinPath(folder_, kOldFileName))) {
            return LoadOutcome::Read;
        }
        if (const LoadObstacle why = TakeBackOld(); why != LoadObstacle::None) {
            return Refuse(why);
        }
    }
    const auto size = platform::FileSize(path);
    if (!size) {
        return Refuse(platform::LeadsNowhere(path) ? LoadObstacle::NoTarget : LoadObstacle::NoAccess);
    }
    // Through a link the load would take another program's file for the settings, and every close would
    // leave it in place, so nothing that is entered would be kept.
    if (!platform::IsOwnEntry(path)) {
        return Refuse(LoadObstacle::Foreign);
    }
    if (*size > kMaxFileSize) {
        return Refuse(LoadObstacle::TooLong);
    }
    // The names are counted on the handle whose bytes are taken in.
    const platform::File file = platform::File::Open(path, platform::File::Mode::Read);
    const auto bytes = file ? ReadThrough(file, kMaxFileSize) : std::nullopt;
    if (!bytes) {
        return Refuse(LoadObstacle::NoAccess);
    }
    if (!HasOnlyOwnNames(file)) {
        return Refuse(LoadObstacle::Foreign);
    }
    if (bytes->empty() || Decode(*bytes)) {
        return LoadOutcome::Read;
    }
    return KeepDamagedCopy(*bytes) ? LoadOutcome::Damaged : Refuse(LoadObstacle::NoCopy);
}

CLocalStore::Holder CLocalStore::Judge(const std::string& path) const {
    if (platform::IsMissing(path)) {
        return Holder::Nothing;
    }
    // Whatever a link leads to belongs to somebody else.
    if (!platform::IsOwnEntry(path)) {
        return Holder::Other;
    }
    const auto size = platform::FileSize(path);
    if (!size || *size > kMaxFileSize || platform::IsFolder(path)) {
        return Holder::Other;
    }
    // A store that another program has damaged since the load keeps a copy, as one found at the load does.
    const auto bytes = platform::ReadWholeFile(path, kMaxFileSize);
    if (!bytes || (!bytes->empty() && !CLocalStore(folder_).Decode(*bytes) && !KeepDamagedCopy(*bytes))) {
        return Holder::Other;
    }
    return Holder::Store;
}

void CLocalStore::Reach(SaveStep step) const {
    if (atStep) {
        atStep(step);
    }
}

bool CLocalStore::Fail(SaveObstacle obstacle, Kept kept) {
    saveObstacle_ = obstacle;
    kept_ = kept;
    return false;
}

// The judging and the write are separate steps, so what is judged is what was moved off the name, and
// the new file takes the name only in one step that refuses whatever is there.
bool CLocalStore::Save() {
    saveObstacle_ = SaveObstacle::None;
    kept_ = Kept::AtItsName;
    if (obstacle_ != LoadObstacle::None) {
        return Fail(SaveObstacle::Refused, Kept::AtItsName);
    }
    const std::string path = JoinPath(folder_, kFileName);
    const std::string fresh = JoinPath(folder_, kNewFileName);
    const std::string old = JoinPath(folder_, kOldFileName);
    // What an earlier save left aside. It goes at once only when "set.db" is a store of its own, which is
    // newer; with the name free it goes once the new store is in, and while anything else holds the name
    // it may be the last store there is.
    bool leftAside = false;
    switch (Judge(old)) {
        case Holder::Other:
            return Fail(SaveObstacle::OldNameTaken, Kept::AtItsName);
        case Holder::Store:
            if (platform::IsMissing(path)) {
                leftAside = true;
            } else if (!platform::IsOwnEntry(path)) {
                return Fail(SaveObstacle::NameTaken, Kept::Aside);
            } else if (!platform::RemoveOwnFile(old)) {
                return Fail(SaveObstacle::OldNameTaken, Kept::AtItsName);
            }
            break;
        case Holder::Nothing:
            break;
    }
    // The old store, and where it is when a save fails before it has moved it: judged from what the names
    // hold then, as another program may have taken them meanwhile.
    const std::string& storeAt = leftAside ? old : path;
    const auto before = platform::IsOwnEntry(storeAt) && !platform::IsFolder(storeAt)
                            ? platform::GetFileIdentity(storeAt)
                            : std::nullopt;
    const auto keptNow = [&] {
        const auto holds = [&](const std::string& name) {
            return before && platform::IsOwnEntry(name) && platform::GetFileIdentity(name) == before;
        };
        return holds(path) ? Kept::AtItsName : holds(old) ? Kept::Aside : Kept::Nowhere;
    };
    const Bytes content = Encode();
    platform::FileIdentity written;
    if (!platform::WriteWholeFile(fresh, content, platform::Durability::SurvivePowerFailure, &written)) {
        return Fail(SaveObstacle::CannotWrite, keptNow());
    }
    Reach(SaveStep::Written);

    // A link at the name would be renamed with its target, which is not the console's to take.
    const bool movedAside = platform::MoveOwnFile(path, old);
    const Holder aside = movedAside ? Judge(old) : Holder::Nothing;
    const bool judged = movedAside ? aside == Holder::Store : platform::IsMissing(path);
    Reach(SaveStep::MovedAside);
    // Where the old store ends up when the new one cannot stay.
    const auto putBack = [&] {
        if (aside == Holder::Store) {
            return platform::PlaceFile(old, path) ? Kept::AtItsName : Kept::Aside;
        }
        if (movedAside) {
            // Back to its name, unless something has taken that meanwhile.
            platform::MoveOwnFile(old, path);
            return Kept::Nowhere;
        }
        return keptNow();
    };
    if (!judged || !platform::IsOwnEntry(fresh) || !platform::PlaceFile(fresh, path)) {
        // A store that stayed at its name could not be moved aside since something holds that name.
        const bool oldInTheWay = !movedAside && before && platform::IsOwnEntry(path) &&
                                 platform::GetFileIdentity(path) == before && !platform::IsMissing(old);
        const SaveObstacle why = oldInTheWay                              ? SaveObstacle::OldNameTaken
                                 : judged && !platform::IsOwnEntry(fresh) ? SaveObstacle::Displaced
                                                                          : SaveObstacle::NameTaken;
        platform::RemoveOwnFile(fresh);
        return Fail(why, putBack());
    }
    Reach(SaveStep::PlacedIn);
    // Another program may have put its own file or a link at the new name between the look and the
    // placing. The old store goes only once its name holds the file written here, with what was written.
    if (!platform::IsOwnEntry(path) || !HoldsWritten(path, content, written)) {
        return Fail(SaveObstacle::Displaced, putBack());
    }
    if (movedAside || leftAside) {
        platform::RemoveOwnFile(old);
    }
    return true;
}

}  // namespace vantrel::console

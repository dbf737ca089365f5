// Files and folders. Every path is in Windows form and in GBK on both back ends ("D:\media\a.mp4").
// Any thread may call these; the positional operations of one File may run side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {

// Equal for all paths that lead to one file or folder; a walk finds link loops with it.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// An open file. Others may read, write, rename and delete it meanwhile.
class File {
public:
    enum class Mode {
        Read,     // an existing regular file
        Update,   // read and write; created when missing
        Rewrite,  // read and write; created or emptied
        Append,   // created when missing; written with Append only
        // Read and write, made here: an entry that lies there already, a link even, is a failure.
        Create,
        // Read and write, an existing regular file: not a link, and the file has no second name.
        UpdateSoleName,
    };

    File() = default;
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    File& operator=(File other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~File() { Close(); }

    // The result tests false when the file could not be opened.
    static File Open(std::string_view path, Mode mode);
    explicit operator bool() const { return handle_ != kNone; }
    void Close();

    // The count is below the buffer's size only at the end of the file.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const;
    // These two write everything or fail.
    bool WriteAt(std::uint64_t offset, std::span<const std::byte> data) const;
    bool Append(std::span<const std::byte> data) const;

    std::optional<std::uint64_t> Size() const;
    bool Resize(std::uint64_t size) const;
    // Returns when what was written has reached the disk.
    bool Flush() const;
    std::optional<FileIdentity> Identity() const;
    // How many names the file has: more than one when another name elsewhere leads to the same bytes.
    std::optional<std::uint64_t> NameCount() const;

    // A file opened with Create, known by the name `at` it was made under. Windows renames and removes the
    // handle's own file, whatever has taken that name since. Wine acts on the name the file had at its
    // open, but as the entry itself: a link that has taken that name is renamed as a link, and kept at a
    // removal, and the file it leads to stays where it is. Elsewhere the entry of that name is renamed or
    // removed, a link as a link. The move replaces what lies at `to`.
    bool MoveTo(std::string_view at, std::string_view to) const;
    // The file goes when its last handle closes.
    bool Discard(std::string_view at) const;

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

struct FileInfo {
    bool isFolder = false;
    // A regular file that is neither hidden nor a system file.
    bool isOrdinaryFile = false;
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

struct FolderEntry {
    std::string name;
    FileInfo info;
};

// Links are followed.
std::optional<FileInfo> GetFileInfo(std::string_view path);
bool PathExists(std::string_view path);
// True only when the folder holds no entry of that name, not when the system refuses to say. A link
// whose target is gone is an entry, since a write would replace it.
bool IsMissing(std::string_view path);
// True when the folder holds an entry of that name, a link, but what it leads to is not there.
bool LeadsNowhere(std::string_view path);
// Whether a folder on the way to the path is such a link. Where it will lead cannot be checked: once its
// target is made, a name below the link may be another file's.
bool CrossesLinkToNothing(std::string_view path);
bool IsFolder(std::string_view path);
// Nothing for a folder or a missing file.
std::optional<std::uint64_t> FileSize(std::string_view path);

// In name order, without "." and "..", and without names that GBK cannot spell.
std::optional<std::vector<FolderEntry>> ListFolder(std::string_view folder);

std::optional<FileIdentity> GetFileIdentity(std::string_view path);
// True when the folder is there and the system itself knows it by this name: no link, junction or
// second spelling lies on the way to it. Names compare as the file system compares them.
bool IsFinalPath(std::string_view folder);

// True when the folder exists afterwards. The second also makes the folders above it.
bool MakeFolder(std::string_view folder);
bool MakeFolders(std::string_view folder);

bool RemoveFile(std::string_view path);
// True when the folder's entry of that name is the file or folder itself and no link that leads on to
// another one; the way to the folder may pass links. Windows follows a link at an open, and Wine even
// a Unix link that is opened as it is, so any other call on such a name acts on its target.
bool IsOwnEntry(std::string_view path);
// Removes a file only while its name is its own entry, through the handle that was checked, so that a
// link that takes the name meanwhile never has its target removed.
bool RemoveOwnFile(std::string_view path);
// Renames a file without replacing anything, only while its name is its own entry, through the handle
// that was checked, so that a link that takes the name meanwhile never has its target carried off.
bool MoveOwnFile(std::string_view from, std::string_view to);
bool RemoveEmptyFolder(std::string_view folder);

enum class IfExists { Fail, Replace };
// Also moves a file to another drive.
bool RenameFile(std::string_view from, std::string_view to, IfExists ifExists);
// Gives the file a second name and drops the first, only while nothing at all holds the new name, not
// even a link that leads nowhere or to itself: the system makes the link or refuses in one step. Only a
// file whose first name is its own entry is placed, and never what a link there leads to. On a
// file system without links it renames without replacing instead. A kill between the two steps leaves
// the file under both names.
bool PlaceFile(std::string_view from, std::string_view to);

// Nothing when the file cannot be read or is longer than `limit`.
std::optional<std::vector<std::byte>> ReadWholeFile(std::string_view path, std::size_t limit = 1U << 30);

// Writes a temporary file and renames it, so that a kill leaves the old content or the new. Waiting
// for the disk extends that to a power failure; it is not worth it for what can be made again.
enum class Durability { SurviveKill, SurvivePowerFailure };
// The temporary file of a write of `path`, beside it. The write makes its file there, or under a spare name
// beside it when something lies there already, which it never opens or removes.
std::string TemporaryPathOf(std::string_view path);
// True only when the path leads to the file written, whose identity goes to `written` when asked for.
bool WriteWholeFile(std::string_view path, std::span<const std::byte> content,
                    Durability durability = Durability::SurvivePowerFailure, FileIdentity* written = nullptr);

bool AppendToFile(std::string_view path, std::string_view text);

// With its trailing backslash. On POSIX it is private to the user, and empty when that cannot be had.
std::string TemporaryFolder();

// The path as the operating system knows it, in UTF-8, for libraries that open files themselves.
std::string NativePath(std::string_view path);

// Whether the file system can hold a file of that name: one element of at most 255 UTF-16 units on
// Windows, or 255 bytes of UTF-8 elsewhere.
bool FitsInOneName(std::string_view name);

}  // namespace vantrel::platform

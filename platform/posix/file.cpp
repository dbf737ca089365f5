#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/code_page.h"
#include "platform/posix/native_path.h"

namespace vantrel::platform {
namespace {

int OpenFlags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read:
            return O_RDONLY;
        case File::Mode::Update:
            return O_RDWR | O_CREAT;
        case File::Mode::Rewrite:
            return O_RDWR | O_CREAT | O_TRUNC;
        case File::Mode::Append:
            return O_WRONLY | O_CREAT | O_APPEND;
        case File::Mode::Create:
            return O_RDWR | O_CREAT | O_EXCL;
        case File::Mode::UpdateSoleName:
            return O_RDWR | O_NOFOLLOW;
    }
    return O_RDONLY;
}

template <typename Write>
bool WriteAll(std::span<const std::byte> data, Write write) {
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t count = write(data.subspan(done), done);
        if (count < 0 && errno != EINTR) {
            return false;
        }
        done += std::max<ssize_t>(count, 0);
    }
    return true;
}

FileInfo ToFileInfo(const struct stat& status, std::string_view name) {
    const bool isFolder = S_ISDIR(status.st_mode);
    return {.isFolder = isFolder,
            .isOrdinaryFile = S_ISREG(status.st_mode) && !name.starts_with('.'),
            .size = isFolder ? 0 : static_cast<std::uint64_t>(status.st_size),
            .modified = status.st_mtime};
}

// The copy takes its name only when it is whole.
bool MoveAcrossDevices(const std::string& from, const std::string& to) {
    const std::string partial = to + ".moving";
    std::error_code error;
    if (!std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing,
                                    error) ||
        rename(partial.c_str(), to.c_str()) != 0) {
        unlink(partial.c_str());
        return false;
    }
    unlink(from.c_str());
    return true;
}

}  // namespace

File File::Open(std::string_view path, Mode mode) {
    File file;
    // Without O_NONBLOCK, opening a pipe would wait for its other end.
    file.handle_ = open(NativePath(path).c_str(), OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat status {};
    if (file && (fstat(static_cast<int>(file.handle_), &status) != 0 || !S_ISREG(status.st_mode) ||
                 (mode == Mode::UpdateSoleName && status.st_nlink != 1))) {
        file.Close();
    }
    return file;
}

void File::Close() {
    if (*this) {
        close(static_cast<int>(std::exchange(handle_, kNone)));
    }
}

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = pread(static_cast<int>(handle_), buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (count == 0) {
            break;
        }
        if (count < 0 && errno != EINTR) {
            return std::nullopt;
        }
        done += std::max<ssize_t>(count, 0);
    }
    return done;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::byte> data) const {
    return WriteAll(data, [&](std::span<const std::byte> rest, std::size_t done) {
        return pwrite(static_cast<int>(handle_), rest.data(), rest.size(), static_cast<off_t>(offset + done));
    });
}

bool File::Append(std::span<const std::byte> data) const {
    return WriteAll(data, [&](std::span<const std::byte> rest, std::size_t) {
        return write(static_cast<int>(handle_), rest.data(), rest.size());
    });
}

std::optional<std::uint64_t> File::Size() const {
    struct stat status {};
    return fstat(static_cast<int>(handle_), &status) == 0 ? std::optional<std::uint64_t>(status.st_size)
                                                          : std::nullopt;
}

std::optional<std::uint64_t> File::NameCount() const {
    struct stat status {};
    return fstat(static_cast<int>(handle_), &status) == 0 ? std::optional<std::uint64_t>(status.st_nlink)
                                                          : std::nullopt;
}

bool File::Resize(std::uint64_t size) const {
    return ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0;
}

bool File::Flush() const {
    return fdatasync(static_cast<int>(handle_)) == 0;
}

std::optional<FileIdentity> File::Identity() const {
    struct stat status {};
    return fstat(static_cast<int>(handle_), &status) == 0
               ? std::optional(FileIdentity(status.st_dev, status.st_ino))
               : std::nullopt;
}

// A rename and an unlink act on the entry of that name, a link itself and never what it leads to.
bool File::MoveTo(std::string_view at, std::string_view to) const {
    return RenameFile(at, to, IfExists::Replace);
}

bool File::Discard(std::string_view at) const {
    return RemoveFile(at);
}

std::optional<FileInfo> GetFileInfo(std::string_view path) {
    const std::string native = NativePath(path);
    struct stat status {};
    if (stat(native.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return ToFileInfo(status, std::string_view(native).substr(native.rfind('/') + 1));
}

// A link that leads nowhere is something, since a write would replace it.
bool IsMissing(std::string_view path) {
    struct stat status {};
    return lstat(NativePath(path).c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool LeadsNowhere(std::string_view path) {
    const std::string native = NativePath(path);
    struct stat status {};
    return stat(native.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR) &&
           lstat(native.c_str(), &status) == 0;
}

std::optional<std::vector<FolderEntry>> ListFolder(std::string_view folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(NativePath(folder).c_str()), closedir);
    if (!listing) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view native = entry->d_name;
        std::string name = Utf8ToGbk(native);
        const bool spellable = GbkToUtf8(name) == native && native.find('\\') == std::string_view::npos;
        struct stat status {};
        if (native != "." && native != ".." && spellable &&
            fstatat(dirfd(listing.get()), entry->d_name, &status, 0) == 0) {
            entries.push_back({std::move(name), ToFileInfo(status, native)});
        }
    }
    std::ranges::sort(entries, {}, &FolderEntry::name);
    return entries;
}

std::optional<FileIdentity> GetFileIdentity(std::string_view path) {
    struct stat status {};
    if (stat(NativePath(path).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity(status.st_dev, status.st_ino);
}

bool IsFinalPath(std::string_view folder) {
    if (folder.size() < 2) {
        return false;
    }
    // The drive's own folder may lie below a link; only what is below the drive is asked about.
    const std::string root = NativePath(std::string(folder.substr(0, 2)) + '\\');
    std::string native = NativePath(folder);
    while (native.size() > 1 && native.ends_with('/')) {
        native.pop_back();
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(native.c_str(), nullptr), std::free);
    const std::unique_ptr<char, decltype(&std::free)> resolvedRoot(realpath(root.c_str(), nullptr),
                                                                   std::free);
    if (!resolved || !resolvedRoot || root.empty() || !(native + '/').starts_with(root)) {
        return false;
    }
    const std::string rest = native.size() < root.size() ? "" : native.substr(root.size());
    std::string expected = resolvedRoot.get();
    if (!rest.empty()) {
        expected += (expected == "/" ? "" : "/") + rest;
    }
    return expected == resolved.get();
}

bool MakeFolder(std::string_view folder) {
    // Making a drive's root would bring a drive into being.
    const bool isRoot = folder.find_first_not_of("\\/.", 2) == std::string_view::npos;
    return (!isRoot && mkdir(NativePath(folder).c_str(), 0777) == 0) || IsFolder(folder);
}

bool RemoveFile(std::string_view path) {
    return unlink(NativePath(path).c_str()) == 0;
}

bool IsOwnEntry(std::string_view path) {
    struct stat status {};
    return lstat(NativePath(path).c_str(), &status) == 0 && !S_ISLNK(status.st_mode);
}

// An unlink never follows a link: whatever takes the name after the look, only that entry goes.
bool RemoveOwnFile(std::string_view path) {
    const std::string native = NativePath(path);
    struct stat status {};
    return lstat(native.c_str(), &status) == 0 && S_ISREG(status.st_mode) && unlink(native.c_str()) == 0;
}

// A rename acts on the entry itself, never on what a link leads to.
bool MoveOwnFile(std::string_view from, std::string_view to) {
    struct stat status {};
    return lstat(NativePath(from).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           RenameFile(from, to, IfExists::Fail);
}

bool RemoveEmptyFolder(std::string_view folder) {
    return rmdir(NativePath(folder).c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to, IfExists ifExists) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    if (ifExists == IfExists::Fail) {
        // In one step where the file system can; otherwise any entry, even a link that leads nowhere,
        // holds the name.
        if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno == EXDEV && IsMissing(to) && MoveAcrossDevices(source, target);
        }
        if (!IsMissing(to)) {
            errno = EEXIST;
            return false;
        }
    }
    return rename(source.c_str(), target.c_str()) == 0 ||
           (errno == EXDEV && MoveAcrossDevices(source, target));
}

bool PlaceFile(std::string_view from, std::string_view to) {
    const std::string source = NativePath(from);
    struct stat status {};
    if (lstat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    // Once linked the file is in its place; a first name that stays is only a spare one.
    if (link(source.c_str(), NativePath(to).c_str()) == 0) {
        unlink(source.c_str());
        return true;
    }
    return (errno == EPERM || errno == EOPNOTSUPP) && RenameFile(from, to, IfExists::Fail);
}

std::string TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    const std::string folder = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/vantrel-" +
                               std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    // Anybody can have made a folder or a link of that name first.
    struct stat status {};
    const bool isPrivate = lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                           status.st_uid == geteuid() && (status.st_mode & 0077) == 0;
    return isPrivate ? FromNativePath(folder + '/') : std::string();
}

bool FitsInOneName(std::string_view name) {
    return GbkToUtf8(name).size() <= NAME_MAX;
}

}  // namespace vantrel::platform

#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/code_page.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace vantrel::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;
// As an offset, "wherever the file ends now".
constexpr std::uint64_t kEndOfFile = ~std::uint64_t{0};

// A NUL would cut the path short and so name another file.
std::wstring WidePath(std::string_view path) {
    return path.find('\0') == std::string_view::npos ? ToWide(path) : std::wstring();
}

std::uint64_t Join(DWORD high, DWORD low) {
    return std::uint64_t{high} << 32 | low;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

std::time_t ToTime(FILETIME time) {
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    return static_cast<std::int64_t>(Join(time.dwHighDateTime, time.dwLowDateTime)) / kTicksPerSecond -
           kSecondsFrom1601To1970;
}

// The three records that describe a file share these field names.
template <typename Record>
FileInfo ToFileInfo(const Record& record) {
    constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return {.isFolder = (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
            .isOrdinaryFile = (record.dwFileAttributes & kNotOrdinary) == 0,
            .size = Join(record.nFileSizeHigh, record.nFileSizeLow),
            .modified = ToTime(record.ftLastWriteTime)};
}

// Through a handle, because only that follows links and sees the size of a file that is being written.
std::optional<BY_HANDLE_FILE_INFORMATION> Describe(std::string_view path) {
    const ScopedHandle handle =
        OwnHandle(CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION record{};
    return handle && GetFileInformationByHandle(handle.get(), &record) ? std::optional(record) : std::nullopt;
}

bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

HANDLE Native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The path that the handle's file has in the file system, with no "\\?\" in front; empty when unknown.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    constexpr std::wstring_view kLong = L"\\\\?\\";
    constexpr std::wstring_view kLongShare = L"\\\\?\\UNC\\";
    if (path.starts_with(kLongShare)) {
        return L"\\\\" + path.substr(kLongShare.size());
    }
    return path.starts_with(kLong) ? path.substr(kLong.size()) : path;
}

// Windows follows a link at the open, and Wine follows a Unix link whatever the flags: either way the
// handle's file then lies elsewhere than the folder's entry of that name.
bool IsFileOfItsName(HANDLE file, std::wstring_view path) {
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring_view::npos) {
        return false;
    }
    const std::wstring folderPath(path.substr(0, cut + 1));
    const ScopedHandle folder =
        OwnHandle(CreateFileW(folderPath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) {
        return false;
    }
    std::wstring expected = FinalPath(folder.get());
    if (expected.empty()) {
        return false;
    }
    if (!expected.ends_with(L'\\')) {
        expected += L'\\';
    }
    expected += path.substr(cut + 1);
    const std::wstring found = FinalPath(file);
    return !found.empty() &&
           CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Opens the entry of that name as its own file, or gives nothing.
ScopedHandle OpenOwnEntry(std::string_view path, DWORD access, DWORD flags) {
    const std::wstring wide = WidePath(path);
    const DWORD length = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return nullptr;
    }
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(wide.c_str(), length, full.data(), nullptr));
    ScopedHandle handle =
        OwnHandle(CreateFileW(full.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    return handle && IsFileOfItsName(handle.get(), full) ? std::move(handle) : nullptr;
}

// The record of a rename or of a link ends in the new name, whose length it states in bytes.
std::vector<std::byte> NameRecord(std::wstring_view name, bool replace) {
    std::vector<std::byte> record(offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t));
    auto* fields = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    fields->ReplaceIfExists = replace ? TRUE : FALSE;
    fields->RootDirectory = nullptr;
    fields->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), fields->FileName);
    return record;
}

// Renames the handle's own file.
bool RenameThrough(HANDLE file, std::string_view to, bool replace) {
    const std::wstring target = WidePath(to);
    if (target.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::vector<std::byte> record = NameRecord(target, replace);
    return SetFileInformationByHandle(file, FileRenameInfo, record.data(),
                                      static_cast<DWORD>(record.size())) != FALSE;
}

// The file goes when its last handle closes, and it is the handle's file whatever holds the name by then.
bool RemoveThrough(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{.DeleteFile = TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

}  // namespace

File File::Open(std::string_view path, Mode mode) {
    // A file made here may be renamed or removed through its handle.
    const DWORD access = mode == Mode::Read     ? GENERIC_READ
                         : mode == Mode::Append ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES
                         : mode == Mode::Create ? GENERIC_READ | GENERIC_WRITE | DELETE
                                                : GENERIC_READ | GENERIC_WRITE;
    const DWORD creation = mode == Mode::Read || mode == Mode::UpdateSoleName ? OPEN_EXISTING
                           : mode == Mode::Rewrite                            ? CREATE_ALWAYS
                           : mode == Mode::Create                             ? CREATE_NEW
                                                                              : OPEN_ALWAYS;
    // Opened as it is, a link shows itself instead of leading on to its target.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (mode == Mode::UpdateSoleName ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(
        CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, creation, flags, nullptr));
    if (file && GetFileType(Native(file.handle_)) != FILE_TYPE_DISK) {
        file.Close();
    }
    BY_HANDLE_FILE_INFORMATION record{};
    if (file && mode == Mode::UpdateSoleName &&
        (!GetFileInformationByHandle(Native(file.handle_), &record) ||
         (record.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
         record.nNumberOfLinks != 1)) {
        file.Close();
    }
    return file;
}

void File::Close() {
    if (*this) {
        CloseHandle(Native(std::exchange(handle_, kNone)));
    }
}

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        OVERLAPPED position = At(offset + done);
        const auto wanted = static_cast<DWORD>(std::min(buffer.size() - done, kLargestTransfer));
        DWORD count = 0;
        if (!ReadFile(Native(handle_), buffer.data() + done, wanted, &count, &position) &&
            GetLastError() != ERROR_HANDLE_EOF) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        done += count;
    }
    return done;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::byte> data) const {
    for (std::size_t done = 0; done < data.size();) {
        OVERLAPPED position = At(offset == kEndOfFile ? offset : offset + done);
        const auto wanted = static_cast<DWORD>(std::min(data.size() - done, kLargestTransfer));
        DWORD count = 0;
        if (!WriteFile(Native(handle_), data.data() + done, wanted, &count, &position) || count == 0) {
            return false;
        }
        done += count;
    }
    return true;
}

bool File::Append(std::span<const std::byte> data) const {
    return WriteAt(kEndOfFile, data);
}

std::optional<std::uint64_t> File::Size() const {
    LARGE_INTEGER size{};
    return GetFileSizeEx(Native(handle_), &size) ? std::optional<std::uint64_t>(size.QuadPart) : std::nullopt;
}

bool File::Resize(std::uint64_t size) const {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(Native(handle_), FileEndOfFileInfo, &end, sizeof(end)) != FALSE;
}

bool File::Flush() const {
    return FlushFileBuffers(Native(handle_)) != FALSE;
}

std::optional<FileIdentity> File::Identity() const {
    BY_HANDLE_FILE_INFORMATION record{};
    if (!GetFileInformationByHandle(Native(handle_), &record)) {
        return std::nullopt;
    }
    return FileIdentity(record.dwVolumeSerialNumber, Join(record.nFileIndexHigh, record.nFileIndexLow));
}

std::optional<std::uint64_t> File::NameCount() const {
    BY_HANDLE_FILE_INFORMATION record{};
    if (!GetFileInformationByHandle(Native(handle_), &record)) {
        return std::nullopt;
    }
    return record.nNumberOfLinks;
}

bool File::MoveTo(std::string_view, std::string_view to) const {
    // A file cannot be replaced while somebody reads it, be it only a virus scanner; that soon passes.
    constexpr int kAttempts = 20;
    constexpr DWORD kPauseMs = 10;
    for (int attempt = 1;; ++attempt) {
        if (RenameThrough(Native(handle_), to, true)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            return false;
        }
        Sleep(kPauseMs);
    }
}

bool File::Discard(std::string_view) const {
    return RemoveThrough(Native(handle_));
}

std::optional<FileInfo> GetFileInfo(std::string_view path) {
    const auto record = Describe(path);
    return record ? std::optional(ToFileInfo(*record)) : std::nullopt;
}

// The attributes come from the folder's entry, so even a file that may not be opened has them. Wine
// follows a link there and reports a target that is gone as not found; a search of the folder for the
// exact name then tells an entry from nothing: it finds no such name, or calls the name impossible
// when the folder is a file, only when there is none, and reports that it has no more files when the
// name is there but leads nowhere.
bool IsMissing(std::string_view path) {
    const std::wstring wide = WidePath(path);
    const std::wstring_view name = std::wstring_view(wide).substr(wide.find_last_of(L"\\/") + 1);
    if (name.empty() || name.find_first_of(L"*?") != std::wstring_view::npos ||
        GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES || !IsNotFound(GetLastError())) {
        return false;
    }
    WIN32_FIND_DATAW record{};
    const HANDLE search = FindFirstFileW(wide.c_str(), &record);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return false;
    }
    const DWORD error = GetLastError();
    return IsNotFound(error) || error == ERROR_INVALID_NAME;
}

// Windows itself gives a link its own attributes, so only an open, which follows it, finds the target gone.
// Wine calls a target behind a file an invalid folder name.
bool LeadsNowhere(std::string_view path) {
    const ScopedHandle handle =
        OwnHandle(CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const DWORD error = GetLastError();
    return !handle && (IsNotFound(error) || error == ERROR_DIRECTORY) && !IsMissing(path);
}

std::optional<std::vector<FolderEntry>> ListFolder(std::string_view folder) {
    std::wstring pattern = WidePath(folder);
    if (pattern.empty()) {
        return std::nullopt;
    }
    pattern += pattern.ends_with(L'\\') ? L"*" : L"\\*";

    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW record{};
    const HANDLE first = FindFirstFileW(pattern.c_str(), &record);
    if (first == INVALID_HANDLE_VALUE) {
        // The root of an empty drive has not even "." in it.
        return GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(folder) ? std::optional(entries)
                                                                          : std::nullopt;
    }
    const std::unique_ptr<void, decltype(&FindClose)> search(first, FindClose);
    do {
        std::string name = FromWide(record.cFileName);
        if (name != "." && name != ".." && ToWide(name) == record.cFileName) {
            entries.push_back({std::move(name), ToFileInfo(record)});
        }
    } while (FindNextFileW(search.get(), &record));
    std::ranges::sort(entries, {}, &FolderEntry::name);
    return entries;
}

std::optional<FileIdentity> GetFileIdentity(std::string_view path) {
    const auto record = Describe(path);
    if (!record) {
        return std::nullopt;
    }
    return FileIdentity(record->dwVolumeSerialNumber, Join(record->nFileIndexHigh, record->nFileIndexLow));
}

bool IsFinalPath(std::string_view folder) {
    std::wstring wide = WidePath(folder);
    while (wide.size() > 3 && wide.ends_with(L'\\')) {
        wide.pop_back();
    }
    const ScopedHandle handle = OwnHandle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring known = handle ? FinalPath(handle.get()) : std::wstring();
    if (known.size() > 3 && known.ends_with(L'\\')) {
        known.pop_back();
    }
    return !known.empty() && CompareStringOrdinal(known.data(), static_cast<int>(known.size()), wide.data(),
                                                  static_cast<int>(wide.size()), TRUE) == CSTR_EQUAL;
}

bool MakeFolder(std::string_view folder) {
    return CreateDirectoryW(WidePath(folder).c_str(), nullptr) || IsFolder(folder);
}

bool RemoveFile(std::string_view path) {
    return DeleteFileW(WidePath(path).c_str()) != FALSE;
}

bool IsOwnEntry(std::string_view path) {
    return static_cast<bool>(OpenOwnEntry(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
}

bool RemoveOwnFile(std::string_view path) {
    const ScopedHandle file = OpenOwnEntry(path, DELETE | FILE_READ_ATTRIBUTES, FILE_ATTRIBUTE_NORMAL);
    return file && RemoveThrough(file.get());
}

bool MoveOwnFile(std::string_view from, std::string_view to) {
    const ScopedHandle file = OpenOwnEntry(from, DELETE | FILE_READ_ATTRIBUTES, FILE_ATTRIBUTE_NORMAL);
    return file && RenameThrough(file.get(), to, false);
}

bool RemoveEmptyFolder(std::string_view folder) {
    return RemoveDirectoryW(WidePath(folder).c_str()) != FALSE;
}

bool RenameFile(std::string_view from, std::string_view to, IfExists ifExists) {
    const DWORD flags =
        MOVEFILE_COPY_ALLOWED | (ifExists == IfExists::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // A file cannot be replaced while somebody reads it, be it only a virus scanner; that soon passes.
    constexpr int kAttempts = 20;
    constexpr DWORD kPauseMs = 10;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), flags)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            return false;
        }
        Sleep(kPauseMs);
    }
}

// The system's hard link refuses any entry of that name, even a link that leads nowhere or to itself, where
// Wine's rename that does not replace looks at the name through a link. It is made through the handle of
// the file that was checked as its name's own, since the public calls make a link only by name, and so
// would link what another program has put at the name meanwhile. The first name goes through that handle.
bool PlaceFile(std::string_view from, std::string_view to) {
    const ScopedHandle file = OpenOwnEntry(from, DELETE | FILE_READ_ATTRIBUTES, FILE_ATTRIBUTE_NORMAL);
    const std::wstring target = WidePath(to);
    const DWORD length = target.empty() ? 0 : GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (!file || length == 0) {
        return false;
    }
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(target.c_str(), length, full.data(), nullptr));
    // The system's own spelling of the name, "\??\D:\a" or "\??\UNC\host\share\a".
    const std::wstring native =
        full.starts_with(L"\\\\") ? L"\\??\\UNC\\" + full.substr(2) : L"\\??\\" + full;

    using SetInformation = LONG(WINAPI*)(HANDLE, void* status, void* record, ULONG size, int recordClass);
    static const auto setInformation = reinterpret_cast<SetInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
    constexpr int kLinkRecord = 11;
    constexpr LONG kInvalidRequest = static_cast<LONG>(0xC0000010);
    constexpr LONG kNotSupported = static_cast<LONG>(0xC00000BB);
    if (setInformation == nullptr) {
        return false;
    }
    // The link record is laid out as the rename record.
    std::vector<std::byte> record = NameRecord(native, false);
    std::array<ULONG_PTR, 2> status{};
    const LONG result = setInformation(file.get(), status.data(), record.data(),
                                       static_cast<ULONG>(record.size()), kLinkRecord);
    if (result == 0) {
        RemoveThrough(file.get());
        return true;
    }
    // A file system without links.
    return (result == kInvalidRequest || result == kNotSupported) && RenameThrough(file.get(), to, false);
}

std::string TemporaryFolder() {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    GetTempPathW(folder.size(), folder.data());
    return FromWide(folder.data());
}

std::string NativePath(std::string_view path) {
    return GbkToUtf8(path);
}

bool FitsInOneName(std::string_view name) {
    constexpr std::size_t kLongestName = 255;
    return GbkToUtf16(name).size() <= kLongestName;
}

}  // namespace vantrel::platform

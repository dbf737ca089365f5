// Windows paths as GBK texts. Nothing here looks at the disk.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Windows counts the terminating NUL, so a path has at most 259 bytes.
inline constexpr std::size_t kMaxPath = 260;

// What a data file's name ends with until its content is complete.
inline constexpr std::string_view kPartialFileSuffix = ".!mv";

// Up to and including the last backslash, and what follows it.
std::string_view FolderOf(std::string_view path);
std::string_view FileNameOf(std::string_view path);
// From the last dot of the file name on; empty when it has none.
std::string_view ExtensionOf(std::string_view path);

std::string WithTrailingBackslash(std::string_view folder);
// With exactly one backslash between the two.
std::string JoinPath(std::string_view folder, std::string_view name);

// Replaces each of ? / \ | : * < > and the double quote.
std::string ReplaceIllegalPathChars(std::string_view name, char replacement = ' ');

// Whether a name from outside, put behind a folder, can only mean a file in that folder: it is more
// than dots and blanks, holds no illegal or control character, and is not a device such as "nul".
bool IsSafeFileName(std::string_view name);

// Whether a path from outside leads where its text shows: it holds no '/', which Windows takes for a
// separator as well, and no element of dots and blanks that climbs, such as "..".
bool IsStraightPath(std::string_view path);

// One text for the spellings that Windows takes for one path: letter case (Greek, Cyrillic and wide
// letters too), slashes, "." and "..", and dots or blanks that end a name. It is only for comparing.
std::string ComparablePath(std::string_view path);

}  // namespace vantrel

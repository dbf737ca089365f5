// How much the server reads of the files that the console writes for it. The server leaves out what
// lies beyond, so the console refuses to write more.
#pragma once

#include <cstddef>

namespace vantrel {

// Of strGlobalAdPath in [GLOBAL_AD] of "main.ini".
inline constexpr std::size_t kMaxGlobalAdPathSize = 1023;
// Of "ip.rule" and of "dn.rule".
inline constexpr std::size_t kMaxRuleFileSize = 102400;
// Of "shareFolder.web", as the browser administration's list of folders reads it.
inline constexpr std::size_t kMaxShareFolderListSize = 10240;

}  // namespace vantrel

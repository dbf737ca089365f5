// Reading "main.ini". A missing key is written back with its default at once, so that after the first
// start the file lists every setting. For the start sequence's thread, before any other runs.
#pragma once

#include <string>

#include "server/util/cache_library.h"
#include "server/util/settings.h"

namespace vantrel {

// Fills `settings`, and loads `cacheLibrary` when the file asks for the cache role.
void LoadMainConfig(const std::string& path, ServerSettings& settings = Settings(),
                    CacheLibrary& cacheLibrary = GetCacheLibrary());

}  // namespace vantrel

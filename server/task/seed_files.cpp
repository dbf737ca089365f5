#include "server/task/seed_files.h"

#include "common/metainfo.h"
#include "common/text.h"
#include "server/util/paths.h"

namespace vantrel {

std::string KeyOfDataPath(std::string_view path) {
    // '/' separates as '\' does, and a key with either would name a folder.
    return ReplaceChars(path, ":\\/", '_');
}

std::string StoredMetafilePath(std::string_view key) {
    return SeedDir().append(key).append(kMetafileSuffix);
}

std::string ProgressFilePath(std::string_view key) {
    return SeedDir().append(key).append(".prc");
}

}  // namespace vantrel

#include "server/util/paths.h"

#include "common/lock.h"
#include "common/path.h"
#include "platform/process.h"

namespace vantrel {
namespace {

Guarded<std::string> replacement;

}  // namespace

std::string ProgramDir() {
    static const std::string own(FolderOf(platform::ExecutablePath()));
    const std::string folder = replacement.Get();
    return folder.empty() ? own : folder;
}

std::string SeedDir() {
    return ProgramDir() + "down_seeds\\";
}

std::string LogDir() {
    return ProgramDir() + "log_file\\";
}

std::string MainIniPath() {
    return ProgramDir() + "main.ini";
}

void SetProgramDir(std::string folder) {
    replacement.Set(std::move(folder));
}

}  // namespace vantrel

#include "platform/process.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/posix/native_path.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

bool Spawn(std::vector<std::string> words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // The thread that reaps the child comes first: were there none to be had once the child runs,
    // the child would stay a zombie, or the process would end. Without it nothing is started.
    std::promise<pid_t> started;
    std::thread reaper;
    try {
        reaper = std::thread([child = started.get_future()]() mutable {
            if (const pid_t id = child.get(); id > 0) {
                waitpid(id, nullptr, 0);
            }
        });
    } catch (const std::system_error& error) {
        errno = error.code().value();
        return false;
    }
    reaper.detach();

    // A service keeps its stop signals blocked, and a child would inherit that.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv.front(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    started.set_value(error == 0 ? child : 0);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

std::string ExecutablePath() {
    return FromNativePath(NativeExecutablePath());
}

std::string ThisModulePath() {
    Dl_info info{};
    std::error_code error;
    if (dladdr(reinterpret_cast<const void*>(&Spawn), &info) == 0 ||
        fs::path(info.dli_fname).extension() != ".so") {
        return ExecutablePath();
    }
    return FromNativePath(fs::absolute(info.dli_fname, error).lexically_normal().string());
}

std::optional<std::string> EnvironmentVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional(Utf8ToGbk(value)) : std::nullopt;
}

int LastErrorCode() {
    return errno;
}

// Here the share of the processor is for whoever starts the program to decide.
void RaiseProcessPriority() {}

bool StartProgram(std::string_view path, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{NativePath(path)};
    for (const std::string& argument : arguments) {
        words.push_back(GbkToUtf8(argument));
    }
    return Spawn(std::move(words));
}

bool StartCommandLine(std::string_view commandLine) {
    return Spawn({"/bin/sh", "-c", GbkToUtf8(commandLine)});
}

std::string ProgramFileName(std::string_view name) {
    return std::string(name);
}

// The programs of this network namespace only: one in another is as good as on another machine.
std::optional<std::vector<ProcessEntry>> ListProcesses() {
    std::error_code error;
    const fs::path network = fs::read_symlink("/proc/self/ns/net", error);
    fs::directory_iterator entry("/proc", error);
    if (error) {
        return std::nullopt;
    }
    std::vector<ProcessEntry> processes;
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        const auto id =
            static_cast<std::uint32_t>(std::strtoul(entry->path().filename().c_str(), nullptr, 10));
        const fs::path image = fs::read_symlink(entry->path() / "exe", error);
        if (id != 0 && !error && fs::read_symlink(entry->path() / "ns/net", error) == network) {
            processes.push_back({id, Utf8ToGbk(image.filename().string())});
        }
    }
    return processes;
}

bool EndProcess(std::uint32_t id, unsigned /*exitCode*/) {
    return id != 0 && kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

}  // namespace vantrel::platform

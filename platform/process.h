// This process and others. Paths are in Windows form and texts in GBK. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

std::string ExecutablePath();
// The executable or shared library that the caller is linked into.
std::string ThisModulePath();

std::optional<std::string> EnvironmentVariable(std::string_view name);
// The system's code for the calling thread's last failure, for log lines.
int LastErrorCode();

void RaiseProcessPriority();
// Flushes the standard streams and ends the process without running destructors.
[[noreturn]] void ExitAtOnce(int code);

// Starts exactly that file, without a shell, and does not wait for it. Each argument arrives whole.
// False, with LastErrorCode saying why, when the program could not be started, or when the system
// had no thread left to see it end: the program is then not started.
bool StartProgram(std::string_view path, const std::vector<std::string>& arguments);
// Starts a whole command line in a console of its own, and does not wait for it. False as above.
bool StartCommandLine(std::string_view commandLine);

// The file name of the program called `name`: with ".exe" on Windows.
std::string ProgramFileName(std::string_view name);

struct ProcessEntry {
    std::uint32_t id = 0;
    std::string imageName;  // "Ostrand.exe"
};
std::optional<std::vector<ProcessEntry>> ListProcesses();
// The first process whose image name is exactly this one.
std::optional<std::uint32_t> FindProcess(std::string_view imageName);
bool EndProcess(std::uint32_t id, unsigned exitCode);

}  // namespace vantrel::platform

#include "platform/process.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace vantrel::platform {
namespace {

constexpr DWORD kLongestText = 32768;

std::string ModulePath(HMODULE module) {
    std::wstring path(kLongestText, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), kLongestText));
    return FromWide(path);
}

// So that the C run time of the started program takes it for one argument again.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'"') {
            quoted.append(backslashes + 1, L'\\');
        }
        backslashes = c == L'\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    return quoted.append(backslashes, L'\\') + L'"';
}

bool Start(const wchar_t* program, std::wstring commandLine, DWORD flags) {
    STARTUPINFOW startup{
        .cb = sizeof(startup), .dwFlags = STARTF_USESHOWWINDOW, .wShowWindow = SW_SHOWNORMAL};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

}  // namespace

std::string ExecutablePath() {
    return ModulePath(nullptr);
}

std::string ThisModulePath() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &module);
    return ModulePath(module);
}

std::optional<std::string> EnvironmentVariable(std::string_view name) {
    std::wstring value(kLongestText, L'\0');
    value.resize(GetEnvironmentVariableW(ToWide(name).c_str(), value.data(), kLongestText));
    return value.empty() ? std::nullopt : std::optional(FromWide(value));
}

int LastErrorCode() {
    return static_cast<int>(GetLastError());
}

void RaiseProcessPriority() {
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
}

bool StartProgram(std::string_view path, const std::vector<std::string>& arguments) {
    const std::wstring program = ToWide(path);
    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments) {
        commandLine += L' ' + Quoted(ToWide(argument));
    }
    return Start(program.c_str(), std::move(commandLine), CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
}

bool StartCommandLine(std::string_view commandLine) {
    return Start(nullptr, ToWide(commandLine), CREATE_NEW_CONSOLE);
}

std::string ProgramFileName(std::string_view name) {
    return std::string(name) + ".exe";
}

std::optional<std::vector<ProcessEntry>> ListProcesses() {
    const ScopedHandle snapshot = OwnHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return std::nullopt;
    }
    std::vector<ProcessEntry> processes;
    PROCESSENTRY32W entry{.dwSize = sizeof(entry)};
    for (BOOL found = Process32FirstW(snapshot.get(), &entry); found;
         found = Process32NextW(snapshot.get(), &entry)) {
        processes.push_back({entry.th32ProcessID, FromWide(entry.szExeFile)});
    }
    return processes;
}

bool EndProcess(std::uint32_t id, unsigned exitCode) {
    const ScopedHandle process = OwnHandle(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    return process && TerminateProcess(process.get(), exitCode);
}

}  // namespace vantrel::platform

// An INI file. Nothing is cached: the server and the console both write "main.ini", so every call
// goes to the file, and a write keeps its order and whatever else it holds. Any thread may call it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class CIniFile {
public:
    explicit CIniFile(std::string path) : path_(std::move(path)) {}
    void SetFile(std::string path) { path_ = std::move(path); }

    bool HasKey(std::string_view section, std::string_view key) const;
    // Empty when the key is missing. A longer value is cut between characters.
    std::string GetString(std::string_view section, std::string_view key,
                          std::size_t maxBytes = std::string::npos) const;
    // The number that the value starts with, 0 when it is none; nothing for a missing or empty value.
    std::optional<std::int32_t> FindInt(std::string_view section, std::string_view key) const;
    std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const;

    // Refuses a value with a line break, which would add lines of its own.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
    bool WriteInt(std::string_view section, std::string_view key, std::int64_t value) const;

private:
    std::string path_;
};

}  // namespace vantrel

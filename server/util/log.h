// The server's diagnostic log and its append-only records. Any thread may call these.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace vantrel {

enum LogLevel : int { LOG_TRACE, LOG_INFO, LOG_FAIL, LOG_EXIT, LOG_HLEV, LOG_ERROR, LOG_SEVERE };

// Whether the setting msgLev lets the level through; worth asking before costly arguments.
bool IsLogged(LogLevel level);

// The text is GBK and brings its own line end. A line is cut at 1023 bytes.
void LogMessage(LogLevel level, const char* format, ...) VANTREL_PRINTF(2, 3);

// Where finished lines go, one call at a time; without a sink they are dropped.
using LogSink = std::function<void(std::string_view line)>;
void SetLogSink(LogSink sink);
// A file a day in `folder`, and with `echo` the standard output too.
LogSink MakeDailyFileSink(std::string folder, bool echo);

// Appends the time, the text and "\r\n" to a file of its own.
bool LogToFile(std::string_view path, const char* format, ...) VANTREL_PRINTF(2, 3);

// For a state that the server cannot go on from: logs, and ends the process with exit code 1.
[[noreturn]] void ProgramQuit();

}  // namespace vantrel

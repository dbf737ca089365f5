/*
 * Turns printf-style messages into stamped lines and hands them to one replaceable sink.
 * LogMessage filters by level, builds the line, then calls the sink under a lock; with no sink set
 * the line is dropped. LogToFile goes past both the level and the sink, straight to a file of its
 * own.
 */
#include "server/util/log.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::size_t kLongestLine = 1023;
// Indexed by the numeric value of the level; a level outside the table gets no prefix.
constexpr std::array<std::string_view, 7> kPrefixes{"      ", "      ", "FAIL  ", "EXIT  ",
                                                    "H-LEV ", "ERROR ", "ERROR "};

std::mutex sinkLock;
LogSink currentSink;

std::string BuildLine(std::string_view prefix, std::string_view text) {
    std::string line =
        std::string(prefix).append(FormatTimeStamp(platform::WallTime())).append(" ").append(text);
    if (line.size() > kLongestLine) {
        // The line end survives the cut, or the next line would begin in the middle of this one.
        const std::string_view end = text.ends_with('\n') ? "\n" : "";
        // A line of 1100 characters ending in a line feed is cut to at most 1022, and the line
        // feed makes 1023.
        line = std::string(CutTo(line, kLongestLine - end.size())).append(end);
    }
    return line;
}

}  // namespace

bool IsLogged(LogLevel level) {
    return level >= Settings().msgLev.load(std::memory_order_relaxed);
}

void LogMessage(LogLevel level, const char* format, ...) {
    if (!IsLogged(level)) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);

    const auto index = static_cast<std::size_t>(level);
    const std::string line = BuildLine(index < kPrefixes.size() ? kPrefixes[index] : "", text);
    // Held while the sink runs, so lines reach it one at a time. A sink must not log in turn: this
    // mutex is not recursive.
    const std::lock_guard lock(sinkLock);
    if (currentSink) {
        currentSink(line);
    }
}

void SetLogSink(LogSink sink) {
    const std::lock_guard lock(sinkLock);
    // Once this returns, the former sink is no longer running; an empty one silences the log.
    currentSink = std::move(sink);
}

LogSink MakeDailyFileSink(std::string folder, bool echo) {
    return [folder = std::move(folder), echo](std::string_view line) {
        // Read anew for each line, so the first line after midnight opens the next day's file.
        const platform::LocalTime today = platform::LocalNow();
        // A few texts come without a line end.
        const std::string_view text = line.substr(0, line.find_last_not_of("\r\n") + 1);
        // Trimmed text plus one line end gives the same form whether or not the message had its
        // own. A line of nothing but line ends becomes an empty one.
        platform::AppendToFile(folder + Format("%04d-%02d-%02d.log", today.year, today.month, today.day),
                               std::string(text) + "\r\n");
        if (echo) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    };
}

bool LogToFile(std::string_view path, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);
    // The line end is added after the cut, so it comes on top of the length limit.
    return platform::AppendToFile(path, BuildLine("", text) + "\r\n");
}

void ProgramQuit() {
    LogMessage(LOG_ERROR, "ProgramQuit!!!!!!!!!!!!!!!!!!!!\n");
    // Destructors would pull the ground from under the threads that are still running.
    platform::ExitAtOnce(1);
}

}  // namespace vantrel

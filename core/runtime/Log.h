#pragma once
// One logging call for the whole native core, a sink the public layer can
// install, the raw print used for generated text, and the fatal path. Without
// a sink every line goes to standard error: standard output is the program's.

#include <cstdarg>
#include <functional>
#include <string>

namespace qzx {

using LogLevel = int;

enum : LogLevel {
    kLogVerbose = 0,
    kLogDebug = 1,
    kLogInfo = 2,
    kLogWarning = 3,
    kLogError = 4,
    kLogWtf = 5,
    kLogTrace = 6,
    kLogTrace2 = 7,
};

/// Printed name of a level: "V", "D", "I", "W", "E", "WTF", "T", "TT"; any
/// other value (negative ones included) has the empty name.
const char* logLevelName(LogLevel level);

/// Receives (level, header without trailing blank, message without newline).
using LogSink = std::function<void(LogLevel, const std::string&, const std::string&)>;

/// Writes one line to the sink or, without one, to standard error as
/// "[L] function [file::line] message\n". The format is always a literal of
/// the caller; outside text goes in as a "%s" argument.
void log(LogLevel level, const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void vlog(LogLevel level, const char* function, const char* file, int line, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));

/// Writes formatted text unchanged: to the sink as a level-0 line of
/// function "func" and file "line", or to standard error with no header and
/// no newline.
void logRaw(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Formats and hands one line to the sink; false (and nothing done) when no
/// sink is installed.
bool logToSink(LogLevel level, const char* function, const char* file, int line, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));

/// Installs a sink; an empty callable sends lines to standard error again.
void setLogSink(LogSink sink);
bool hasLogSink();

/// Whether debug lines (level 1) are written at all, to the sink or to
/// standard error: on in debug builds, off in every other build unless a
/// program switches them on.
void setDebugLogging(bool on);
bool debugLogging();

/// Writes the fatal message to the system log (standard error here).
void fatalFailure();
/// fatalFailure, then ends the process.
[[noreturn]] void terminateAfterFatal();

}  // namespace qzx

#define QZX_LOG(level, ...) ::qzx::log((level), __func__, "line", __LINE__, __VA_ARGS__)

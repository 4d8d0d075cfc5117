/*
 * Sends formatted text to the installed sink, or to standard error while there is none. The log
 * call wraps vlog, which drops level 1 while debug lines are off, tries logToSink and then falls
 * back to standard error; logRaw takes the same path without that filter. The sink sits behind a
 * mutex and the debug switch is atomic, so either may change while other threads log.
 */
#include "core/runtime/Log.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <mutex>

namespace qzx {
namespace {

// Includes the terminator, so a longer header or message is cut after 4095 characters.
constexpr size_t kBufferSize = 4096;

#ifdef KELVATRI_DEBUG_LOGGING
constexpr bool kDebugLinesByDefault = true;
#else
constexpr bool kDebugLinesByDefault = false;
#endif

std::atomic<bool>& debugLines() {
    static std::atomic<bool> on{kDebugLinesByDefault};
    return on;
}

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const LogSink> sink;  // null while lines go to standard error
};

SinkSlot& sinkSlot() {
    static SinkSlot* slot = new SinkSlot();  // lives to process exit, also for late static destructors
    return *slot;
}

// Returns a counted copy, so the mutex is free again before the sink runs: a sink may itself log
// or install another sink without deadlock, and a replaced sink lives until its running calls end.
std::shared_ptr<const LogSink> currentSink() {
    SinkSlot& slot = sinkSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.sink;
}

}  // namespace

const char* logLevelName(LogLevel level) {
    static const char* const kNames[] = {"V", "D", "I", "W", "E", "WTF", "T", "TT"};
    // The cast makes negative levels huge, so one comparison rejects both ends: -1 becomes
    // 4294967295.
    if (static_cast<unsigned>(level) > 7u) return "";
    return kNames[level];
}

void setLogSink(LogSink sink) {
    SinkSlot& slot = sinkSlot();
    std::shared_ptr<const LogSink> next;
    // An empty callable leaves the pointer null; wrapped, it would count as a sink and throw when
    // called.
    if (sink) next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.sink = std::move(next);
}

bool hasLogSink() { return currentSink() != nullptr; }

void setDebugLogging(bool on) { debugLines().store(on, std::memory_order_relaxed); }

bool debugLogging() { return debugLines().load(std::memory_order_relaxed); }

bool logToSink(LogLevel level, const char* function, const char* file, int line, const char* format, va_list args) {
    std::shared_ptr<const LogSink> sink = currentSink();
    if (!sink) return false;
    char header[kBufferSize];
    char message[kBufferSize];
    std::snprintf(header, sizeof header, "[%s] %s [%s::%d]", logLevelName(level), function ? function : "",
                  file ? file : "", line);
    std::vsnprintf(message, sizeof message, format, args);
    (*sink)(level, std::string(header), std::string(message));
    return true;
}

void vlog(LogLevel level, const char* function, const char* file, int line, const char* format, va_list args) {
    if (level == kLogDebug && !debugLogging()) return;
    // Formatting consumes an argument list, so the sink gets a copy and args stays unread for the
    // fallback below.
    va_list copy;
    va_copy(copy, args);
    const bool sunk = logToSink(level, function, file, line, format, copy);
    va_end(copy);
    if (sunk) return;
    char header[kBufferSize];
    char message[kBufferSize];
    std::snprintf(header, sizeof header, "[%s] %s [%s::%d] ", logLevelName(level), function ? function : "",
                  file ? file : "", line);
    std::vsnprintf(message, sizeof message, format, args);
    // Standard output belongs to the program that links the library.
    std::fprintf(stderr, "%s%s\n", header, message);
    std::fflush(stderr);
}

void log(LogLevel level, const char* function, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog(level, function, file, line, format, args);
    va_end(args);
}

void logRaw(int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const bool sunk = logToSink(kLogVerbose, "func", "line", line, format, copy);
    va_end(copy);
    if (!sunk) {
        std::vfprintf(stderr, format, args);
        std::fflush(stderr);
    }
    va_end(args);
}

void fatalFailure() {
    std::fprintf(stderr, "Fatal failure! Please compile in debug mode for more information!\n");
    std::fflush(stderr);
}

void terminateAfterFatal() {
    fatalFailure();
    std::abort();
}

}  // namespace qzx

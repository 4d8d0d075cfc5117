#include "core/runtime/Log.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace qzx {
namespace {

constexpr size_t kBufferSize = 4096;

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const LogSink> sink;  // null while lines go to standard output
};

SinkSlot& sinkSlot() {
    static SinkSlot* slot = new SinkSlot();  // lives to process exit, also for late static destructors
    return *slot;
}

std::shared_ptr<const LogSink> currentSink() {
    SinkSlot& slot = sinkSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.sink;
}

}  // namespace

const char* logLevelName(LogLevel level) {
    static const char* const kNames[] = {"V", "D", "I", "W", "E", "WTF", "T", "TT"};
    if (static_cast<unsigned>(level) > 7u) return "";
    return kNames[level];
}

void setLogSink(LogSink sink) {
    SinkSlot& slot = sinkSlot();
    std::shared_ptr<const LogSink> next;
    if (sink) next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.sink = std::move(next);
}

bool hasLogSink() { return currentSink() != nullptr; }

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
    std::fprintf(stdout, "%s%s\n", header, message);
    std::fflush(stdout);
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
        std::vfprintf(stdout, format, args);
        std::fflush(stdout);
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

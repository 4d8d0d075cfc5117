/*
 * Installs a log sink that appends each message with its level to a list, which tests search for
 * an exact match.
 */
#pragma once
// Collects the log lines written while it lives.

#include <string>
#include <utility>
#include <vector>

#include "core/runtime/Log.h"

namespace qzx::testing {

class LogCapture {
public:
    LogCapture() {
        setLogSink([this](LogLevel level, const std::string&, const std::string& message) {
            lines.emplace_back(level, message);
        });
    }
    // Installs an empty sink, not the previous one, so captures must not be nested.
    ~LogCapture() { setLogSink(LogSink{}); }
    // The sink holds this object's address, so copying is ruled out.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(LogLevel level, const std::string& message) const {
        for (const auto& [l, m] : lines) {
            if (l == level && m == message) return true;
        }
        return false;
    }

    std::vector<std::pair<LogLevel, std::string>> lines;
};

}  // namespace qzx::testing

#pragma once
// Hands the library's log lines to the application instead of printing them
// to standard error. Setting a delegate that takes log lines installs a
// forwarding sink in the library's logging; the sink reads the logger's
// current delegate at every line, so a later delegate needs no new sink.

#include <memory>
#include <mutex>
#include <string>

/// Public log levels; 0 is the most severe.
enum QZVLogLevel : int {
    QZVLogLevelError = 0,
    QZVLogLevelWarning = 1,
    QZVLogLevelInfo = 2,
    QZVLogLevelDebug = 3,
    QZVLogLevelVerbose = 4,
};

/// Methods of a logger delegate, as respondsTo() lists them.
enum QZVLoggerDelegateMethod : unsigned {
    kQZVRespondsToLog = 1u << 0,
};

/// Receives the library's log lines. It may be called from any thread.
class QZVLoggerDelegate {
public:
    virtual ~QZVLoggerDelegate() = default;

    /// The QZVLoggerDelegateMethod bits of the methods implemented; the
    /// logger asks once, when the delegate is set. A delegate that does not
    /// take log lines answers 0.
    virtual unsigned respondsTo() const { return kQZVRespondsToLog; }

    /// One log line: its public level, its header ("[E] function [file::line]")
    /// and its formatted message, both zero-terminated.
    virtual void log(int /*level*/, const char* /*header*/, const char* /*message*/) {}
};

class QZVLogger {
public:
    /// The one logger, made on first call; it lives until the process ends.
    static std::shared_ptr<QZVLogger> sharedInstance();

    QZVLogger() = default;
    QZVLogger(const QZVLogger&) = delete;
    QZVLogger& operator=(const QZVLogger&) = delete;

    /// The delegate (held strongly).
    std::shared_ptr<QZVLoggerDelegate> delegate() const;
    /// Stores the delegate; when it takes log lines, installs the forwarding
    /// sink (replacing any other). A delegate that does not, or none, leaves
    /// the installed sink as it is.
    void setDelegate(std::shared_ptr<QZVLoggerDelegate> delegate);

    /// Installs the forwarding sink whatever the delegate: log lines stop
    /// reaching standard error, and without a delegate they are dropped.
    void disableKelvatriLogging();

    /// The public level of a library log level: V 4, D 3, I 2, W 1, E 0,
    /// WTF 0, T 4, TT 4, anything else 0.
    static int publicLogLevel(int libraryLevel);

private:
    /// The sink: hands the line to the shared logger's current delegate when
    /// that delegate takes log lines.
    static void forwardLine(int level, const std::string& header, const std::string& message);

    mutable std::mutex mutex_;
    std::shared_ptr<QZVLoggerDelegate> delegate_;
    bool delegateTakesLines_ = false;  // read from the delegate once, when it is set
};

/*
 * Routes the library's log lines to a delegate of the application. The sink installed in the core
 * looks up the shared logger for each line, translates the level and calls the delegate.
 */
#include "CommonFramework/API/Utils/QZVLogger.h"

#include "core/runtime/Log.h"
#include "platform/dispatch/Once.h"

void QZVLogger::forwardLine(int level, const std::string& header, const std::string& message) {
    const std::shared_ptr<QZVLogger> logger = sharedInstance();
    std::shared_ptr<QZVLoggerDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(logger->mutex_);
        if (logger->delegateTakesLines_) delegate = logger->delegate_;
    }
    // Called after the lock is released, so the delegate may itself call delegate() or
    // setDelegate(); the local pointer keeps it alive meanwhile.
    if (delegate) delegate->log(publicLogLevel(level), header.c_str(), message.c_str());
}

std::shared_ptr<QZVLogger> QZVLogger::sharedInstance() {
    static plat::Once once;
    static std::shared_ptr<QZVLogger>* instance = nullptr;
    once([] { instance = new std::shared_ptr<QZVLogger>(std::make_shared<QZVLogger>()); });
    return *instance;
}

std::shared_ptr<QZVLoggerDelegate> QZVLogger::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
}

void QZVLogger::setDelegate(std::shared_ptr<QZVLoggerDelegate> delegate) {
    // Asked before the pointer is moved and outside the lock, because respondsTo is the delegate's
    // own code.
    const bool takesLines = delegate && (delegate->respondsTo() & kQZVRespondsToLog) != 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delegate_ = std::move(delegate);
        delegateTakesLines_ = takesLines;
    }
    // Installed after the delegate is stored, so the first forwarded line already finds it.
    if (takesLines) qzx::setLogSink(forwardLine);
}

void QZVLogger::disableKelvatriLogging() { qzx::setLogSink(forwardLine); }

int QZVLogger::publicLogLevel(int libraryLevel) {
    switch (libraryLevel) {
        case qzx::kLogVerbose: return QZVLogLevelVerbose;
        case qzx::kLogDebug: return QZVLogLevelDebug;
        case qzx::kLogInfo: return QZVLogLevelInfo;
        case qzx::kLogWarning: return QZVLogLevelWarning;
        case qzx::kLogTrace:
        case qzx::kLogTrace2: return QZVLogLevelVerbose;
        default: return QZVLogLevelError;  // E, WTF and unknown levels
    }
}

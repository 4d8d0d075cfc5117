#pragma once
// An object that is set up by its first initialize() and torn down by the
// last matching terminate(). Calls are counted under a semaphore and are
// expected to be balanced: an extra terminate() drives the count below zero
// (and a later initialize() back to zero does no set-up).

#include <cstdint>

#include "platform/dispatch/Semaphore.h"

class QZVCountedObject {
public:
    QZVCountedObject() = default;
    virtual ~QZVCountedObject() = default;
    QZVCountedObject(const QZVCountedObject&) = delete;
    QZVCountedObject& operator=(const QZVCountedObject&) = delete;

    /// Counts one use; the first (from 0 to 1) runs initializeInternal().
    void initialize();
    /// Drops one use; the last (from 1 to 0) runs terminateInternal().
    void terminate();

    /// Outstanding initialize() calls.
    int64_t count();

protected:
    /// The set-up and tear-down of a subclass; they run while the count is
    /// held, so they must not call initialize() or terminate() themselves.
    virtual void initializeInternal() {}
    virtual void terminateInternal() {}

private:
    int64_t count_ = 0;
    plat::Semaphore semaphore_{1};
};

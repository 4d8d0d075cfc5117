/*
 * Runs a subclass's set-up and tear-down on the 0 to 1 and 1 to 0 steps of a use count, with a
 * semaphore serialising the calls.
 */
#include "CommonFramework/API/Utils/QZVCountedObject.h"

void QZVCountedObject::initialize() {
    semaphore_.wait();
    const int64_t previous = count_;
    count_ = previous + 1;
    // Set-up finishes before the semaphore is released, so a second caller does not return while
    // it is still running.
    if (previous == 0) initializeInternal();
    semaphore_.signal();
}

void QZVCountedObject::terminate() {
    semaphore_.wait();
    const int64_t previous = count_;
    count_ = previous - 1;
    if (previous == 1) terminateInternal();
    semaphore_.signal();
}

int64_t QZVCountedObject::count() {
    semaphore_.wait();
    const int64_t value = count_;
    semaphore_.signal();
    return value;
}

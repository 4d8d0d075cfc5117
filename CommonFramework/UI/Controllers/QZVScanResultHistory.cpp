/*
 * Counts equal texts push by push and clears the run through resetState before reporting
 * acceptance.
 */
#include "CommonFramework/UI/Controllers/QZVScanResultHistory.h"

bool QZVScanResultHistory::pushResult(const std::optional<std::string>& text) {
    if (text && lastResult_ && *text == *lastResult_) {
        ++repetitionCount_;
    } else {
        lastResult_ = text;
        repetitionCount_ = 1;
    }
    if (repetitionCount_ >= repetitionThreshold_) {
        resetState();
        return true;
    }
    return false;
}

void QZVScanResultHistory::resetState() {
    // An empty text pushed next equals this one and takes the count from 0 to 1, just as a new run
    // would.
    lastResult_ = std::string();
    repetitionCount_ = 0;
}

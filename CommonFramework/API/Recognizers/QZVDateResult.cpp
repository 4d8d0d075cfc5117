/*
 * Holds a parsed date as its numbers, its original text and, where one can be computed, a point in
 * time.
 */
#include "CommonFramework/API/Recognizers/QZVDateResult.h"

#include <cstdio>
#include <ctime>

#include "CommonFramework/API/Utils/DateUtils.h"

QZVDateResult::QZVDateResult(int64_t day, int64_t month, int64_t year, std::string originalDateString)
    : originalDateString_(std::move(originalDateString)), day_(day), month_(month), year_(year) {
    Date date;
    // On failure date_ stays empty, while day, month, year and the text are kept as given.
    if (DateUtils::makeLocalMidnight(day, month, year, date)) date_ = date;
}

std::shared_ptr<QZVDateResult> QZVDateResult::dateResultWithDay(int64_t day, int64_t month, int64_t year,
                                                                std::string originalDateString) {
    return std::make_shared<QZVDateResult>(day, month, year, std::move(originalDateString));
}

std::string QZVDateResult::description() const {
    char head[64];
    std::snprintf(head, sizeof head, "<QZVDateResult: %p>", static_cast<const void*>(this));
    std::string dateText = "(null)";
    if (date_) {
        const std::time_t t = std::chrono::system_clock::to_time_t(*date_);
        std::tm parts{};
        // The instant is printed in UTC, so midnight in a zone two hours ahead shows as 22:00:00
        // of the previous day.
        gmtime_r(&t, &parts);
        char buffer[64];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
        dateText = buffer;
    }
    return std::string(head) + ", date: " + dateText + ", original string " + originalDateString_;
}

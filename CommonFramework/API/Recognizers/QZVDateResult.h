#pragma once
// A parsed date: day, month and year as they were read, the text they were
// read from, and the moment they name (midnight of that day in the device's
// time zone), when that day exists.

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CommonFramework/API/Recognizers/QZVNativeResult.h"

class QZVDateResult : public QZVNativeResult {
public:
    using Date = std::chrono::system_clock::time_point;

    /// The values are kept as given; date() is set only when the day exists
    /// (so day 31 of February or month 13 give no date).
    QZVDateResult(int64_t day, int64_t month, int64_t year, std::string originalDateString);
    static std::shared_ptr<QZVDateResult> dateResultWithDay(int64_t day, int64_t month, int64_t year,
                                                            std::string originalDateString);

    const std::string& originalDateString() const { return originalDateString_; }
    const std::optional<Date>& date() const { return date_; }
    int64_t day() const { return day_; }
    int64_t month() const { return month_; }
    int64_t year() const { return year_; }

    /// The date (an std::optional<Date>).
    std::any nativeResult() const override { return date_; }
    /// The original text.
    std::string stringResult() const override { return originalDateString_; }

    /// "<QZVDateResult: 0x...>, date: 2021-03-04 23:00:00 +0000, original
    /// string 05.03.2021": the date in UTC, "(null)" without one.
    std::string description() const;

private:
    std::string originalDateString_;
    std::optional<Date> date_;
    int64_t day_;
    int64_t month_;
    int64_t year_;
};

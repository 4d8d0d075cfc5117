#pragma once
// Calendar questions about dates, answered in the device's calendar and time
// zone (the proleptic Gregorian calendar, local time). Each takes the
// present moment as an argument, which defaults to now.

#include <chrono>
#include <cstdint>

class DateUtils {
public:
    using Date = std::chrono::system_clock::time_point;

    /// Whole years from `birthDate` to `now`: the difference of the years,
    /// less one when the birthday of this year has not come yet.
    static int64_t ageFor(Date birthDate, Date now = std::chrono::system_clock::now());
    /// Whether `date` lies on an earlier calendar day than `now`.
    static bool isDatePassedFor(Date date, Date now = std::chrono::system_clock::now());
    /// Whether `date` lies before the first moment of the month of `now`
    /// (a card valid through this month has not expired).
    static bool isDateInPastForCreditCardDate(Date date, Date now = std::chrono::system_clock::now());

    /// Midnight of the given day in local time; nothing for a day that does
    /// not exist (day 31 of February, month 13, year outside 1..9999).
    static bool makeLocalMidnight(int64_t day, int64_t month, int64_t year, Date& out);
};

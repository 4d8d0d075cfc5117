/*
 * Answers date questions by first reducing time points to local calendar days, so the time of day
 * does not affect an age or a passed-day test. The card test instead builds the first midnight of
 * the current month and compares time points with it.
 */
#include "CommonFramework/API/Utils/DateUtils.h"

#include <ctime>

namespace {

struct CivilDay {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

CivilDay localDay(DateUtils::Date date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    localtime_r(&t, &parts);
    // The C library counts years from 1900 and months from 0.
    return {int64_t(parts.tm_year) + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so the result is
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

int64_t DateUtils::ageFor(Date birthDate, Date now) {
    const CivilDay today = localDay(now);
    const CivilDay birth = localDay(birthDate);
    int64_t age = today.year - birth.year;
    // Someone born on 2000-06-15 is still 19 on 2020-06-14. A birthday on 29 February counts from
    // 1 March in common years.
    if (today.month < birth.month || (today.month == birth.month && today.day < birth.day)) age -= 1;
    return age;
}

bool DateUtils::isDatePassedFor(Date date, Date now) {
    const CivilDay d = localDay(date);
    const CivilDay today = localDay(now);
    return daysFromCivil(d.year, d.month, d.day) < daysFromCivil(today.year, today.month, today.day);
}

bool DateUtils::isDateInPastForCreditCardDate(Date date, Date now) {
    const CivilDay today = localDay(now);
    Date monthStart;
    if (!makeLocalMidnight(1, today.month, today.year, monthStart)) return false;
    return date < monthStart;
}

bool DateUtils::makeLocalMidnight(int64_t day, int64_t month, int64_t year, Date& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    // The month must already be known to lie in 1..12, because daysInMonth indexes its table with
    // it.
    if (day < 1 || day > daysInMonth(year, int(month))) return false;
    std::tm parts{};
    parts.tm_year = int(year - 1900);
    parts.tm_mon = int(month - 1);
    parts.tm_mday = int(day);
    // A negative value lets mktime work out whether daylight saving applies on that day.
    parts.tm_isdst = -1;
    const std::time_t t = std::mktime(&parts);
    if (t == std::time_t(-1)) return false;  // never a local midnight, which falls on a whole minute
    out = std::chrono::system_clock::from_time_t(t);
    return true;
}

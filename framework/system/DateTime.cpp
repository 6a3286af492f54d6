/*
 * Reads the local clock into a DateTime, orders two records, and measures the time between them by
 * turning each into a count of seconds. The records carry no time zone, so differences are of
 * local clock readings.
 */
#include "framework/system/DateTime.h"

#include <ctime>
#include <limits>

void GetCurrentDateTime(DateTime& out)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the conversion fails, the record is all zeros instead of partly filled.
    if (!localtime_r(&now, &local)) {
        out = DateTime{};
        return;
    }
    // The C library counts years from 1900 and months from 0.
    out.year = static_cast<uint16_t>(local.tm_year + 1900);
    out.month = static_cast<int8_t>(local.tm_mon + 1);
    out.day = static_cast<int8_t>(local.tm_mday);
    out.hour = static_cast<int8_t>(local.tm_hour);
    out.minute = static_cast<int8_t>(local.tm_min);
    // A leap second reads as 60; keep it inside the minute.
    out.second = static_cast<int8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
}

// The first field that differs decides, from year down to second.
bool CompareDateTimes(const DateTime& a, const DateTime& b)
{
    if (a.year != b.year)
        return a.year < b.year;
    if (a.month != b.month)
        return a.month < b.month;
    if (a.day != b.day)
        return a.day < b.day;
    if (a.hour != b.hour)
        return a.hour < b.hour;
    if (a.minute != b.minute)
        return a.minute < b.minute;
    return a.second < b.second;
}

// For year 5, (5 + 3) / 4 = 2 counts the leap years 0 and 4 before it.
int64_t DateTimeToSeconds(const DateTime& date)
{
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t year = date.year;
    const bool leap = year % 4 == 0;
    // Years 0 .. year - 1 that are divisible by 4.
    int64_t days = year * 365 + (year + 3) / 4;
    // A damaged record's month past 12 counts the twelve months only.
    for (int month = 1; month < date.month && month <= 12; ++month)
        days += kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // The day is not reduced by one; that shifts every result by one day and cancels in
    // differences.
    return days * 86400 + int64_t{date.day} * 86400 + int64_t{date.hour} * 3600 +
           int64_t{date.minute} * 60 + int64_t{date.second};
}

int32_t SecondsBetween(const DateTime& from, const DateTime& to)
{
    int64_t difference = DateTimeToSeconds(to) - DateTimeToSeconds(from);
    if (difference < 0)
        return 0;
    if (difference > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(difference);
}

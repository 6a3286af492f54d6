#pragma once
// The date record of the student files and the arithmetic on it.

#include <cstdint>

// Year, month 1..12, day 1..31, hour 0..23, minute, second, in this order.
// The byte fields compare as signed 8-bit values.
struct DateTime {
    uint16_t year = 0;
    int8_t month = 0;
    int8_t day = 0;
    int8_t hour = 0;
    int8_t minute = 0;
    int8_t second = 0;
};

// The current local date and time.
void GetCurrentDateTime(DateTime& out);
// True when a is earlier than b; false when equal.
bool CompareDateTimes(const DateTime& a, const DateTime& b);
// Seconds since the start of year 0 of a calendar in which every year
// divisible by 4 is a leap year. Only differences and order are meaningful.
int64_t DateTimeToSeconds(const DateTime& date);
// Seconds from `from` to `to`; 0 when `to` is earlier. Saturates at the
// 32-bit maximum.
int32_t SecondsBetween(const DateTime& from, const DateTime& to);

/*
 * Checks the calendar arithmetic on DateTime records and the millisecond clock. The date tests
 * build records through D and look at the difference in seconds, the clipped span and the
 * earlier-than order, first on worked examples and then against std::chrono over random dates. The
 * calendar expected here has a leap day every fourth year, so it agrees with chrono only where no
 * century year breaks that rule. The clock test installs a manual clock and moves it by hand.
 */
#include "framework/system/DateTime.h"
#include "framework/system/Milliseconds.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Casts without any range check, so tests can also build damaged records, such as a month of 13 or
// a day of -1.
DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    DateTime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<int8_t>(mo);
    t.day = static_cast<int8_t>(d);
    t.hour = static_cast<int8_t>(h);
    t.minute = static_cast<int8_t>(mi);
    t.second = static_cast<int8_t>(s);
    return t;
}

struct Span {
    std::string what;
    DateTime from;
    DateTime to;
    // The span expected from SecondsBetween: 0 when the dates run backwards, at most 2147483647.
    int32_t seconds;
};

TEST(Calendar, KnownSpans)
{
    // From 28 February to 1 March is two days in 2020, 172800 seconds, and one day in 2019, 86400.
    // The two centuries of the last row come to about 6.3 billion seconds, far above the 32-bit
    // limit.
    const std::vector<Span> spans = {
        {"across a month end", D(2020, 1, 31, 23), D(2020, 2, 1, 1), 7200},
        {"backwards is zero", D(2020, 2, 1, 1), D(2020, 1, 31, 23), 0},
        {"across a year end", D(2019, 12, 31, 12), D(2020, 1, 1, 12), 86400},
        {"over a leap day", D(2020, 2, 28, 9, 30), D(2020, 3, 1, 9, 30), 172800},
        {"no leap day", D(2019, 2, 28, 9, 30), D(2019, 3, 1, 9, 30), 86400},
        {"every fourth year leaps, centuries too", D(2100, 2, 28), D(2100, 3, 1), 172800},
        {"equal", D(2021, 6, 15, 8, 7, 6), D(2021, 6, 15, 8, 7, 6), 0},
        {"seconds", D(2021, 6, 15, 8, 7, 6), D(2021, 6, 15, 8, 8, 5), 59},
        {"too long for 32 bits saturates", D(1900, 1, 1), D(2100, 1, 1), 2147483647},
    };
    for (const Span& s : spans)
        EXPECT_EQ(SecondsBetween(s.from, s.to), s.seconds) << s.what;
}

std::chrono::sys_seconds ChronoSeconds(const DateTime& t)
{
    using namespace std::chrono;
    // Chrono's month and day are built from unsigned values, hence the casts from the signed byte
    // fields.
    return sys_days(year(t.year) / month(static_cast<unsigned>(t.month)) / day(static_cast<unsigned>(t.day))) +
           hours(t.hour) + minutes(t.minute) + seconds(t.second);
}

TEST(Calendar, DifferencesMatchChronoOverRandomDates)
{
    // 1901..2099: where every fourth year is a leap year in both calendars.
    std::mt19937 rng(20261214);
    auto pick = [&rng] {
        using namespace std::chrono;
        std::uniform_int_distribution<int> yearDist(1901, 2099), monthDist(1, 12), hourDist(0, 23),
            minuteDist(0, 59);
        int y = yearDist(rng), m = monthDist(rng);
        // The last day depends on year and month, 29 for February 2020, so the day drawn below
        // exists in that month.
        unsigned last = static_cast<unsigned>((year(y) / month(m) / std::chrono::last).day());
        std::uniform_int_distribution<int> dayDist(1, static_cast<int>(last));
        // The order in which these arguments draw from rng is unspecified, so the same seed can
        // give other dates under another compiler. The minute distribution also serves for the
        // seconds.
        return D(y, m, dayDist(rng), hourDist(rng), minuteDist(rng), minuteDist(rng));
    };
    for (int i = 0; i < 20000; ++i) {
        const DateTime a = pick();
        DateTime b = pick();
        if (i % 2)
            b.year = a.year; // many spans shorter than a year, within 32 bits
        const int64_t chrono = (ChronoSeconds(b) - ChronoSeconds(a)).count();
        // Differences are compared, not the counts themselves, because the two sides need not
        // start counting from the same day.
        ASSERT_EQ(DateTimeToSeconds(b) - DateTimeToSeconds(a), chrono) << i;
        const int64_t clipped = chrono < 0 ? 0 : (chrono > 2147483647 ? 2147483647 : chrono);
        ASSERT_EQ(SecondsBetween(a, b), clipped) << i;
        // Both directions are tried, so an order that called equal or later times earlier would be
        // caught.
        ASSERT_EQ(CompareDateTimes(a, b), ChronoSeconds(a) < ChronoSeconds(b)) << i;
        ASSERT_EQ(CompareDateTimes(b, a), ChronoSeconds(b) < ChronoSeconds(a)) << i;
    }
}

struct Order {
    std::string what;
    DateTime a;
    DateTime b;
    // True only when a lies strictly before b; equal records give false.
    bool earlier;
};

TEST(Calendar, ComparisonOrder)
{
    const std::vector<Order> cases = {
        {"minutes only", D(2020, 5, 5, 10, 14, 59), D(2020, 5, 5, 10, 15, 0), true},
        {"minutes only, reversed", D(2020, 5, 5, 10, 15, 0), D(2020, 5, 5, 10, 14, 59), false},
        {"equal is not earlier", D(2020, 5, 5, 10, 15, 0), D(2020, 5, 5, 10, 15, 0), false},
        {"year beats every later field", D(2019, 12, 31, 23, 59, 59), D(2020, 1, 1), true},
        {"month beats day", D(2020, 4, 30), D(2020, 5, 1), true},
        {"seconds last", D(2020, 5, 5, 10, 15, 1), D(2020, 5, 5, 10, 15, 2), true},
        // The byte fields are signed: a damaged month of 200 reads as -56.
        {"bytes compare signed", D(2020, 200, 1), D(2020, 1, 1), true},
    };
    for (const Order& c : cases)
        EXPECT_EQ(CompareDateTimes(c.a, c.b), c.earlier) << c.what;
}

TEST(Calendar, DamagedRecordsStayDefined)
{
    // Month numbers outside 1..12 never read past the month table.
    EXPECT_EQ(DateTimeToSeconds(D(2020, 13, 1)) - DateTimeToSeconds(D(2021, 1, 1)), 0);
    // Month 13 above runs on into January of the next year, while a month of 0 or less counts as
    // January of the same year.
    EXPECT_EQ(DateTimeToSeconds(D(2020, 0, 1)), DateTimeToSeconds(D(2020, 1, 1)));
    EXPECT_EQ(DateTimeToSeconds(D(2020, -3, 1)), DateTimeToSeconds(D(2020, 1, 1)));
    EXPECT_LT(DateTimeToSeconds(D(2020, 1, -1)), DateTimeToSeconds(D(2020, 1, 1)));
    // The largest year a record can hold set against year 0: the span runs backwards and must be
    // 0, not a wrapped number.
    EXPECT_EQ(SecondsBetween(D(65535, 12, 31, 23, 59, 59), D(0, 1, 1)), 0);
}

TEST(Calendar, CurrentDateTimeIsTheLocalTime)
{
    // The clock is read before and after the call, so the test also holds when a second ticks over
    // in between.
    const std::time_t before = std::time(nullptr);
    DateTime now;
    GetCurrentDateTime(now);
    const std::time_t after = std::time(nullptr);
    std::tm low{};
    std::tm high{};
    localtime_r(&before, &low);
    localtime_r(&after, &high);
    // The tm fields count years from 1900 and months from 0, hence the two corrections.
    const DateTime lowRecord = D(low.tm_year + 1900, low.tm_mon + 1, low.tm_mday, low.tm_hour, low.tm_min, low.tm_sec);
    const DateTime highRecord =
        D(high.tm_year + 1900, high.tm_mon + 1, high.tm_mday, high.tm_hour, high.tm_min, high.tm_sec);
    // The comparison is strict, so a record equal to either bound passes.
    EXPECT_FALSE(CompareDateTimes(now, lowRecord));
    EXPECT_FALSE(CompareDateTimes(highRecord, now));
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

TEST(Milliseconds, FollowTheMonotonicClock)
{
    TestSupport::InstalledManualClock clock;
    const uint64_t start = GetMilliseconds();
    EXPECT_EQ(start, clock.NowNs() / 1'000'000);
    // One nanosecond short of a millisecond. Whether the count moves depends on where the clock
    // stood, so the expected value is worked out from NowNs.
    clock.Advance(999'999);
    EXPECT_EQ(GetMilliseconds() - start, clock.NowNs() / 1'000'000 - start);
    // Adds 2.5 seconds, which is 2500 milliseconds and more than a second's worth, so a count that
    // wrapped at each second would show.
    clock.Advance(2'500'000'000ULL);
    EXPECT_EQ(GetMilliseconds(), clock.NowNs() / 1'000'000);
    EXPECT_EQ(GetMillisecondsCopy(), GetMilliseconds());
}

} // namespace

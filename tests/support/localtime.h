#pragma once
// A local time as the calendar reads it, for tests of names made from the clock.

#include <ctime>

namespace vorn::test {

inline std::tm localTimeAt(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

} // namespace vorn::test

#include "core/files/isotime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vorn::files {
namespace {

long long secondsOfDay(const std::tm& t) { return t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec; }

long long daysOf(const std::tm& t)
{
    using namespace std::chrono;
    const year_month_day date{year(t.tm_year + 1900), month(static_cast<unsigned>(t.tm_mon + 1)),
                              day(static_cast<unsigned>(t.tm_mday))};
    return sys_days(date).time_since_epoch().count();
}

} // namespace

std::string isoTime(const std::tm& local)
{
    std::tm asked = local;
    asked.tm_isdst = -1; // the zone's rule decides
    const std::time_t at = std::mktime(&asked);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &at);
#else
    gmtime_r(&at, &utc);
#endif
    const long long offset = (daysOf(local) - daysOf(utc)) * 86400 + secondsOfDay(local) - secondsOfDay(utc);
    const int minutes = static_cast<int>(std::llabs(offset) / 60 % (24 * 60)); // a zone is less than a day off
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

} // namespace vorn::files

// A local time with its UTC offset, in zones east and west of UTC, on half hours and on
// both sides of a change to summer time.
#include "core/files/isotime.h"
#include "support/localtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The process's time zone for one test, given back afterwards.
class Zone {
public:
    explicit Zone(const char* tz)
    {
        if (const char* was = std::getenv("TZ"))
            previous_ = was;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone()
    {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(IsoTime, ALocalTimeCarriesItsZonesOffset)
{
    const struct {
        const char* tz;
        std::tm local;
        const char* text;
    } cases[] = {
        {"UTC0", vorn::test::localTimeAt(2026, 12, 18, 7, 14, 5), "2026-12-18T07:14:05+00:00"},
        {"CST-8", vorn::test::localTimeAt(2026, 12, 18, 15, 14, 5), "2026-12-18T15:14:05+08:00"},
        {"EST5", vorn::test::localTimeAt(2026, 1, 1, 0, 0, 0), "2026-01-01T00:00:00-05:00"},
        {"IST-5:30", vorn::test::localTimeAt(2026, 12, 31, 23, 59, 59), "2026-12-31T23:59:59+05:30"},
        {"NPT-5:45", vorn::test::localTimeAt(2024, 2, 29, 12, 0, 0), "2024-02-29T12:00:00+05:45"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", vorn::test::localTimeAt(2026, 1, 15, 9, 30, 0), "2026-01-15T09:30:00+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", vorn::test::localTimeAt(2026, 7, 15, 9, 30, 0), "2026-07-15T09:30:00+02:00"},
        {"HST10", vorn::test::localTimeAt(2026, 12, 31, 20, 0, 0), "2026-12-31T20:00:00-10:00"}, // UTC is a year ahead
    };
    for (const auto& c : cases) {
        const Zone zone(c.tz);
        EXPECT_EQ(vorn::files::isoTime(c.local), c.text) << c.tz;
    }
}

} // namespace

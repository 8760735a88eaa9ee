#pragma once
// A local time as ISO 8601 text with its offset from UTC, so that it says the moment
// wherever it is read: "2026-12-18T15:04:05+08:00".

#include <ctime>
#include <string>

namespace vorn::files {

// The offset is the system's time zone's at that local time (its daylight saving rule
// included).
std::string isoTime(const std::tm& local);

} // namespace vorn::files

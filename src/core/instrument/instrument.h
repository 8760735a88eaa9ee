#pragma once
// The few words every instrument is asked in: the raw socket's usual port and the two
// queries of VORN's own (the other makers' are rows of the kinds table, kinds.h).

#include <cstdint>
#include <string_view>

namespace vorn::instrument {

inline constexpr std::uint16_t kDefaultTcpPort = 5025;
// Answered with the screen as a BMP file in a definite-length block.
inline constexpr std::string_view kScreenQuery = ":display:data?";
// Answered with one text line "MAKER,MODEL,SERIAL,FIRMWARE".
inline constexpr std::string_view kIdentityQuery = "*IDN?";

// Whether text can be sent as a screen query of another instrument: UTF-8 with something
// besides spaces and no control character, so that it goes out as exactly one command line.
bool usableQuery(std::string_view query);

} // namespace vorn::instrument

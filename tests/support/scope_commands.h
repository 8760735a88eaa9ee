#pragma once
// The instrument's command set, shared by the simulated oscilloscope (TCP) and the
// emulated USB instrument, so that both answer alike.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::test {

enum class ScopeQuery {
    None,     // not a query (no "?"): no answer
    Identity, // "*IDN?"
    Screen,   // ":display:data?", any letter case, also ":DISP:DATA?", the colon optional
    ScreenPng,  // the same with the argument "png": the screen as a PNG
    ScreenJpeg, // the same with the argument "jpeg" (or "jpg"): a JPEG
    Other,    // any other query
};

// One command line, without its LF.
ScopeQuery classifyLine(std::string_view line);

// "#", the number of digits, the size in decimal.
std::string blockHeader(std::size_t size);

} // namespace vorn::test

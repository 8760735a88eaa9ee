#pragma once
// Unicode decimal digits (general category Nd, Unicode 14, the version of the Qt the
// window is built with): people type addresses and ports in the digits of their script,
// fullwidth digits from a CJK input method among them.

#include <optional>

namespace vorn::text {

// 0 to 9 for a decimal digit of any script; nullopt for anything else, also for numeric
// characters that are not decimal digits (superscripts, circled digits).
std::optional<int> decimalDigitValue(char32_t c);

} // namespace vorn::text

#pragma once
// Text conversions of the instrument link.

#include <string>
#include <string_view>

namespace vorn::text {

// The bytes as valid UTF-8: every ill-formed sequence (a stray byte, an overlong form,
// a surrogate, a truncated sequence) becomes U+FFFD, one per maximal ill-formed subpart.
std::string validUtf8(std::string_view bytes);

// The text without the spaces, tabs, CRs and LFs around it.
std::string_view trimmed(std::string_view text);

// Whether the bytes are UTF-8 as they stand.
bool isUtf8(std::string_view bytes);

// A USB string descriptor's UTF-16LE body as UTF-8; unpaired surrogates and a trailing
// odd byte become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);

// The code points of UTF-8 text; ill-formed sequences become U+FFFD as in validUtf8.
std::u32string utf8ToCodePoints(std::string_view bytes);

} // namespace vorn::text

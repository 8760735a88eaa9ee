#include "core/text.h"

#include <cstdint>

namespace vorn::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point in one to four bytes, six bits in each byte after the first: U+20AC
// becomes E2 82 AC. The value is not checked, so callers must not pass surrogates or values above
// 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp)
{
    auto put = [&out](std::uint32_t v) { out += static_cast<char>(v); };
    const auto v = static_cast<std::uint32_t>(cp);
    if (v < 0x80) {
        put(v);
    } else if (v < 0x800) {
        put(0xC0 | (v >> 6));
        put(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        put(0xE0 | (v >> 12));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    } else {
        put(0xF0 | (v >> 18));
        put(0x80 | ((v >> 12) & 0x3F));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    }
}

std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Length of the well-formed sequence starting at i, or 0 with `bad` set to the length of
// the maximal ill-formed subpart (the Unicode table of well-formed byte sequences).
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& bad)
{
    const std::uint8_t b0 = byteAt(s, i);
    std::size_t need = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // Only the second byte has a narrower range. After E0 it rules out overlong forms, and
        // after ED the surrogates D800 to DFFF.
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        // Likewise, F0 must not start an overlong form, nor F4 a value above 0x10FFFF.
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const bool inRange =
            i + k < s.size() && byteAt(s, i + k) >= (k == 1 ? lo : 0x80) && byteAt(s, i + k) <= (k == 1 ? hi : 0xBF);
        if (!inRange) {
            // The offending byte is not counted, so it is read afresh: in E2 82 41 the first two
            // bytes are skipped together and 41 remains a letter. Input that ends mid-sequence
            // lands here too.
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

} // namespace

std::string validUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequenceAt(bytes, i, bad);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            appendUtf8(out, kReplacement);
            i += bad;
        }
    }
    return out;
}

std::u32string utf8ToCodePoints(std::string_view bytes)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequenceAt(bytes, i, bad);
        if (len == 0) {
            out += kReplacement;
            i += bad;
            continue;
        }
        // The lead byte's payload bits, then six from each continuation byte.
        constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        // The sequence length picks the mask. For E2 82 AC the lead gives 2, then the steps give
        // 0x82 and 0x20AC.
        char32_t cp = byteAt(bytes, i) & kLeadMask[len];
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (byteAt(bytes, i + k) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

// A replacement changes the bytes, so equality means that nothing was malformed. A U+FFFD already
// in the input is copied as it is and still counts as valid.
bool isUtf8(std::string_view bytes) { return validUtf8(bytes) == bytes; }

std::string utf16leToUtf8(std::string_view bytes)
{
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) {
        return static_cast<char32_t>(byteAt(bytes, 2 * k) | (byteAt(bytes, 2 * k + 1) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unitAt(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= 0xDFFF) {
            // Both halves carry ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The low half is then skipped.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner, including a high one at the very end.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    if (bytes.size() % 2 != 0)
        appendUtf8(out, kReplacement);
    return out;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

} // namespace vorn::text

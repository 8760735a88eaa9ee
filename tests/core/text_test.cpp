/*
 * Runs tables of byte strings through the text conversions: UTF-8 repair and its check, UTF-16LE
 * to UTF-8, and UTF-8 to code points. Ill-formed input is never refused; each bad part becomes
 * U+FFFD and the text around it survives. The two UTF-8 readers have to agree on how many
 * replacements a bad sequence yields, so their tables share several inputs.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
    // Raw bytes. Input with a NUL inside needs the constructor that takes a length, since a bare
    // literal would end at the first NUL.
    std::string in;
    std::string out;
};

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachIllFormedSubpart)
{
    // E4 B8 is a valid start of a sequence, so the cut yields one U+FFFD; 80 can never follow E0,
    // so E0 80 80 yields three. "\xFF" stands apart from "1.5" because a hex escape would swallow
    // the 1.
    const Case cases[] = {
        {"", ""},
        {"1.5\r", "1.5\r"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"}, // 中文
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                 // outside the BMP
        {"\xFF"
         "1.5",
         kFffd + "1.5"},        // a byte never used
        {"a\xC3", "a" + kFffd}, // cut at the end
        {"\xE4\xB8"
         "x",
         kFffd + "x"},                                       // cut in the middle: one U+FFFD
        {"\xC0\xAF", kFffd + kFffd},                         // overlong
        {"\xE0\x80\x80", kFffd + kFffd + kFffd},             // overlong, three bytes
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},             // a surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn::text::validUtf8(c.in), c.out) << c.in;
        // Text counts as UTF-8 exactly when the repair leaves it unchanged, so the row needs no
        // second expected value.
        EXPECT_EQ(vorn::text::isUtf8(c.in), c.in == c.out) << c.in;
    }
}

TEST(Utf16le, DecodesUsbStringDescriptors)
{
    // Low byte first: 3D D8 00 DE reads as D83D DE00, which combine to U+1F600. An unpaired high
    // surrogate costs one U+FFFD and must not take the following A with it.
    const Case cases[] = {
        {std::string("A\0B\0", 4), "AB"},
        {"\x2D\x4E", "\xE4\xB8\xAD"},                             // 中
        {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"}, // surrogate pair
        {std::string("\x00\xD8"
                     "A\0",
                     4),
         kFffd + "A"},                         // unpaired high surrogate
        {std::string("\x00\xDC", 2), kFffd},   // unpaired low surrogate
        {std::string("A\0B", 3), "A" + kFffd}, // odd byte count
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorn::text::utf16leToUtf8(c.in), c.out);
}

TEST(Utf8ToCodePoints, DecodesEachSequenceAndReplacesIllFormedOnesAsValidUtf8Does)
{
    // One element per code point, not per byte: the four bytes F0 9D 9F 8F become the single
    // U+1D7CF.
    const struct {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"", U""},
        {"127.0.0.1", U"127.0.0.1"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xEF\xBC\x95\xEF\xBC\x90", U"\uFF15\uFF10"}, // fullwidth 5 0
        {"\xF0\x9D\x9F\x8F", U"\U0001D7CF"},           // outside the BMP
        {"\xE4\xB8"
         "x",
         U"\uFFFDx"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorn::text::utf8ToCodePoints(c.in), c.out) << c.in;
}

} // namespace

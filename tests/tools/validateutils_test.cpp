/*
 * Checks the validators behind the window's input fields, mostly as tables of a text and the
 * verdict it should get. Address and port each have two: a lenient one for text still being typed,
 * which lets unfinished input through, and a strict one for the finished value. All of them take
 * decimal digits of any script, and AsciiDigits turns such digits into ASCII. The last test ties
 * this to the link by comparing text::decimalDigitValue with Qt over all of Unicode, so that both
 * sides agree on what a digit is.
 */
#include "tools/validateutils.h"

#include "core/digits.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::test {
namespace {

using namespace vorn::tools;

struct Case {
    QString text;
    bool passes;
};

// Put after a "1" it makes a number too big for 64 bits, which must be refused and not wrap into
// range. Put before a number it must change nothing.
const QString kThirtyZeros(30, u'0');

// Runs one validator over a table. The trace names the row, and EXPECT lets the remaining rows run
// after a failure.
void check(bool (*validate)(const QString&), const std::vector<Case>& table)
{
    for (const auto& row : table) {
        SCOPED_TRACE("text: '" + row.text.toStdString() + "'");
        EXPECT_EQ(validate(row.text), row.passes);
    }
}

TEST(Validate, AddressWhileTyping)
{
    // Passes whatever could still grow into an address: at most three dots, parts that may be
    // empty, and no part above 255. "1..2" can be filled in later, but "1.2.3.4." already has a
    // fourth dot. Limits go by value in any script, so 256 in bold digits fails like plain 256.
    check(IPV4InputValidate, {
                                 {"", true},
                                 {"192.168.", true},
                                 {"1..2", true},
                                 {"...", true},
                                 {"....", false},
                                 {"1.2.3.4.", false},
                                 {"256", false},
                                 {"007", true},
                                 {" 1", false},
                                 {"-1", false},
                                 {"1a", false},
                                 {"255.255.255.255", true},
                                 {"0.0.0.0", true},
                                 {u"１９２.１６８"_qs, true}, // fullwidth digits
                                 {u"١٢٣.4"_qs, true},         // Arabic-Indic digits
                                 {u"𝟏𝟗𝟐"_qs, true},           // mathematical bold digits, outside the BMP
                                 {u"𝟐𝟓𝟔"_qs, false},
                                 {QString(QChar(0xD835)), false}, // a lone surrogate
                                 {u"1．2"_qs, false},             // a fullwidth full stop does not split
                                 {u"²"_qs, false},
                                 {u"①"_qs, false},
                                 {"1" + kThirtyZeros, false},
                             });
}

TEST(Validate, CompleteAddress)
{
    // Now there must be exactly four parts, none empty, each from 0 to 255. The value decides and
    // not the length, so a long run of zeros before 255 passes; a sign or a space does not.
    check(IPV4FullValidate, {
                                {"", false},
                                {"1.2.3", false},
                                {"1.2..4", false},
                                {"1.2.3.256", false},
                                {"1.2.3.4", true},
                                {"001.002.003.004", true},
                                {"1.2.3.0000000000000000000255", true},
                                {"1.2.3.1" + kThirtyZeros, false},
                                {"0.0.0.0", true},
                                {"255.255.255.255", true},
                                {"1.2.3.4.5", false},
                                {"...", false},
                                {"1.2.3.", false},
                                {" 1.2.3.4", false},
                                {"1.2.3.+4", false},
                                {u"１.２.３.４"_qs, true},
                            });
}

TEST(Validate, Port)
{
    // Both verdicts sit in one row, so the two validators are always compared on the same text.
    struct PortCase {
        QString text;
        bool whileTyping;
        bool complete;
    };
    // Only the empty text gets different verdicts: it is fine while typing but is no finished
    // port. Signs are refused even where the value would fit, as in "-0", and 0 itself passes.
    const std::vector<PortCase> table = {
        {"", true, false},
        {"0", true, true},
        {"00000", true, true},
        {"5025", true, true},
        {"65535", true, true},
        {"65536", false, false},
        {"+1", false, false},
        {" 1", false, false},
        {"1 ", false, false},
        {"-0", false, false},
        {"1.0", false, false},
        {u"５０２５"_qs, true, true}, // fullwidth, value 5025
        {u"６５５３６"_qs, false, false},
        {u"𝟓𝟎𝟐𝟓"_qs, true, true}, // outside the BMP
        {u"²"_qs, false, false},  // numeric, but not a decimal digit
        {"1" + kThirtyZeros, false, false},
        {kThirtyZeros + "65535", true, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE("text: '" + row.text.toStdString() + "'");
        EXPECT_EQ(IPPORTInputValidate(row.text), row.whileTyping);
        EXPECT_EQ(IPPORTFullValidate(row.text), row.complete);
    }
}

TEST(Validate, FileName)
{
    check(FileNameInputValidate, {
                                     {"", true},
                                     {"shot.bmp", true},
                                     {"a/b", false},
                                     {"c:d", false},
                                     {"x*y", false},
                                     {"why?", false},
                                     {"say \"cheese\"", false},
                                     {"a|b", false},
                                     {"a\\b", false},
                                     {"a<b", false},
                                     {"a>b", false},
                                     {"CON", true},
                                     {"   ", true},
                                     {"..", true},
                                     {"trailing. ", true},
                                     {QString(QChar(0x01)), true},
                                     {u"示波器截图"_qs, true},
                                     {QString(300, u'x'), true},
                                 });
}

TEST(Validate, AsciiDigitsTurnsEveryDecimalDigitIntoASCII)
{
    // Only decimal digits change and everything else keeps its place. A digit outside the BMP
    // takes two UTF-16 units and becomes one ASCII character, so the result can be shorter than
    // the input: U+1D7CE is that block's zero and U+1D7D7, nine further on, gives 9.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {u"５０２５"_qs, "5025"},
        {u"１２７.０.０.１"_qs, "127.0.0.1"},
        {u"٠١٢٣"_qs, "0123"},                               // Arabic-Indic
        {QString::fromUcs4(U"\U0001D7CE\U0001D7D7"), "09"}, // mathematical digits, outside the BMP
        {u"a²b"_qs, u"a²b"_qs},                             // not a decimal digit: kept
        {"", ""},
        {"007", "007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsciiDigits(c.in), c.out) << c.in.toStdString();
}

// The link's digit table against Qt's, for every code point: the window's fields and the
// link must agree on what a digit is.
TEST(Validate, DecimalDigitsAreQtsDecimalDigits)
{
    // The range includes the surrogates, which are no digits on either side. ASSERT stops at the
    // first mismatch, where EXPECT could print a line for each of more than a million code points.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool qtDigit = QChar::category(c) == QChar::Number_DecimalDigit;
        const auto ours = text::decimalDigitValue(c);
        ASSERT_EQ(ours.has_value(), qtDigit) << "U+" << std::hex << static_cast<unsigned>(c);
        // The check above has just shown that ours holds a value whenever qtDigit is true, so
        // reading it here is valid.
        if (qtDigit) {
            ASSERT_EQ(*ours, QChar::digitValue(c)) << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
}

} // namespace
} // namespace vorn::test

// The binary reply's framing, fed in pieces as a link delivers them: every form ends where
// it says, whatever the cut, and nothing after its end is taken.

#include "core/link/replyreader.h"
#include "support/scope_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vorn::Failure;
using vorn::link::ReplyReader;
using vorn::test::scopeScreenBmp;
using vorn::test::scopeScreenJpeg;
using vorn::test::scopeScreenPng;

struct Outcome {
    ReplyReader::Step step = ReplyReader::Step::More;
    std::string data;
    Failure why = Failure::None;
    std::string detail;
    std::string prefix;
    bool lineEndMayFollow = false;
};

// Feeds the reply in pieces of `piece` bytes (0: whole); the link marks the message's end
// with the last byte when `ends`.
Outcome feed(std::string_view reply, std::size_t piece, bool ends, bool keepHeader = false)
{
    ReplyReader reader(keepHeader, ends);
    Outcome o;
    for (std::size_t at = 0; at < reply.size() && o.step == ReplyReader::Step::More;) {
        const std::size_t n = piece == 0 ? reply.size() : std::min(piece, reply.size() - at);
        reader.buffer().append(reply.substr(at, n));
        at += n;
        o.step = reader.advance(ends && at == reply.size());
    }
    o.why = reader.why();
    o.detail = reader.detail();
    o.prefix = reader.prefix();
    o.lineEndMayFollow = reader.lineEndMayFollow();
    if (o.step == ReplyReader::Step::Done)
        o.data = reader.take();
    return o;
}

// Entropy-coded data with a stuffed 0xFF 0x00 before a byte that looks like EOI, a restart
// marker and fill bytes: only the real EOI ends it.
const std::string kStuffedJpeg = std::string("\xff\xd8\xff\xe0\x00\x04\x4a\x46", 8) + std::string("\xff\xda\x00\x02", 4) +
                                 std::string("\x12\xff\x00\xd9\xff\xd0\x34\xff\xff\xd9", 10);

TEST(ReplyReader, EachFormEndsWhereItSaysWhateverTheCut)
{
    const std::string hello = "HELLO";
    const struct {
        const char* name;
        std::string reply;
        bool ends; // the link marks message ends
        std::string data;
        std::string prefix;
    } cases[] = {
        {"block, LF after", "#15HELLO\n", false, hello, ""},
        {"block ended by END", "#15HELLO", true, hello, ""},
        {"an echoed header", ":DISP:DATA #15HELLO\n", false, hello, ":DISP:DATA "},
        {"Tektronix-style echo", "TRFL #15HELLO\n", false, hello, "TRFL "},
        {"#0 to END, its NL dropped", "#0HELLO\n", true, hello, ""},
        {"#0 holding a PNG, raw socket", "#0" + scopeScreenPng() + "\n", false, scopeScreenPng(), ""},
        {"bare BMP, LF after", scopeScreenBmp() + "\n", false, scopeScreenBmp(), ""},
        {"bare BMP, END", scopeScreenBmp(), true, scopeScreenBmp(), ""},
        {"bare PNG, bytes after", scopeScreenPng() + "more", false, scopeScreenPng(), ""},
        {"bare JPEG", scopeScreenJpeg() + "\r\n", false, scopeScreenJpeg(), ""},
        {"JPEG with stuffing, restarts and fill", kStuffedJpeg + "\n", false, kStuffedJpeg, ""},
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4099}, std::size_t{0}}) {
            const Outcome o = feed(c.reply, piece, c.ends);
            ASSERT_EQ(o.step, ReplyReader::Step::Done) << c.name << " in pieces of " << piece;
            EXPECT_TRUE(o.data == c.data) << c.name << " in pieces of " << piece << ": " << o.data.size() << " bytes";
            EXPECT_EQ(o.prefix, c.prefix) << c.name;
        }
}

TEST(ReplyReader, TheHeaderStaysWhenKept)
{
    EXPECT_EQ(feed("#15HELLO\n", 3, false, true).data, "#15HELLO");
    EXPECT_EQ(feed("TRFL #15HELLO\n", 3, false, true).data, "#15HELLO");
}

// A bare image that ends with the last byte that came may still have a line end on its
// way; one whose link marked the end, or with bytes after it, has not.
TEST(ReplyReader, ALineEndMayFollowOnlyAnImageThatEndedWithTheRead)
{
    EXPECT_TRUE(feed(scopeScreenPng(), 0, false).lineEndMayFollow);
    EXPECT_FALSE(feed(scopeScreenPng(), 0, true).lineEndMayFollow);
    EXPECT_FALSE(feed(scopeScreenPng() + "\n", 0, false).lineEndMayFollow);
    EXPECT_FALSE(feed("#15HELLO\n", 0, false).lineEndMayFollow);
}

// Up to 32 printable bytes before the "#" are an echoed header; one more and the reply is no block.
TEST(ReplyReader, AnEchoedHeaderOfAtMost32BytesIsSkipped)
{
    for (const std::size_t length : {31, 32, 33}) {
        const std::string echo(length, 'A');
        for (const std::size_t piece : {std::size_t{1}, std::size_t{0}}) {
            const Outcome o = feed(echo + "#15HELLO\n", piece, false);
            if (length <= ReplyReader::kMaxPrefix) {
                ASSERT_EQ(o.step, ReplyReader::Step::Done) << length << " bytes in pieces of " << piece;
                EXPECT_EQ(o.data, "HELLO");
                EXPECT_EQ(o.prefix, echo);
            } else {
                EXPECT_EQ(o.step, ReplyReader::Step::Failed) << length << " bytes in pieces of " << piece;
                EXPECT_EQ(o.why, Failure::NotABlock);
            }
        }
    }
}

// Nothing waits for data that a reply's form says will not come, and nothing is read
// past a form's limit.
TEST(ReplyReader, WhatCannotBeReadToItsEndFailsAtOnce)
{
    std::string shortBmp = scopeScreenBmp().substr(0, 64);
    shortBmp[2] = 100; // the file size field: 100 bytes, less than its rows need
    shortBmp[3] = shortBmp[4] = shortBmp[5] = 0;
    std::string pngNoHeader = scopeScreenPng().substr(0, 64);
    pngNoHeader[12] = 'X'; // the first chunk is not IHDR
    const struct {
        const char* name;
        std::string reply;
        bool ends;
        Failure why;
    } cases[] = {
        {"a BMP smaller than its header", shortBmp, false, Failure::Unterminated},
        {"a PNG without IHDR first", pngNoHeader, false, Failure::Unterminated},
        {"#0 of text on a raw socket", "#0HELLO\n", false, Failure::Unterminated},
        {"text, then a line end", "ERR -113\n", false, Failure::NotABlock},
        {"a prefix longer than 32", std::string(40, 'A') + "#15HELLO\n", false, Failure::NotABlock},
        {"a control byte", "\x01#15HELLO\n", false, Failure::NotABlock},
        {"a length digit that is not one", "#A5HELLO\n", false, Failure::NotABlock},
        {"a JPEG segment with no marker", std::string("\xff\xd8\xff\xe0\x00\x04\x4a\x46\x00\x00", 10), false,
         Failure::Unterminated},
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{0}}) {
            const Outcome o = feed(c.reply, piece, c.ends);
            EXPECT_EQ(o.step, ReplyReader::Step::Failed) << c.name;
            EXPECT_EQ(o.why, c.why) << c.name;
        }
}

// A JPEG whose scan starts past the bytes that have come: cut anywhere, the same verdict.
TEST(ReplyReader, AJpegScanThatStartsLaterIsNotLookedAtEarly)
{
    const std::string jpeg = std::string("\xff\xd8\xff\xe0\x00\x04JF\xff\xda\x01\x00", 12) + std::string(30, '\x11') +
                             std::string("\xff\xd9", 2) + std::string(300, '\x22');
    const Outcome whole = feed(jpeg, 0, false);
    const Outcome bytes = feed(jpeg, 1, false);
    EXPECT_EQ(whole.step, ReplyReader::Step::More) << "the scan starts 256 bytes on, after an EOI-like pair";
    EXPECT_EQ(bytes.step, whole.step);
}

// A BMP whose header states more than a screen can be is refused before it is read.
TEST(ReplyReader, ABareImageIsBoundedByTheCap)
{
    std::string huge = scopeScreenBmp().substr(0, 64);
    huge[2] = huge[3] = huge[4] = '\xff';
    huge[5] = '\x7f'; // about 2 GiB
    huge[18] = huge[19] = huge[20] = '\xff'; // a width to match
    huge[21] = '\x0f';
    const Outcome o = feed(huge, 0, false);
    EXPECT_EQ(o.step, ReplyReader::Step::Failed);
    EXPECT_EQ(o.why, Failure::Unterminated);
}

// A BMP header that holds together, its rows filling the file it states, but of more than
// the cap: the cap refuses it, before any row is waited for.
TEST(ReplyReader, AConsistentBmpBeyondTheCapIsRefusedByTheCap)
{
    std::string header = scopeScreenBmp().substr(0, 64);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            header[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    ASSERT_EQ(header[28], 24) << "24 bits a pixel";
    const std::uint32_t pixelsAt = static_cast<std::uint8_t>(header[10]);
    const std::uint32_t side = 10240; // rows of 30720 bytes, no padding
    const std::uint32_t fileSize = pixelsAt + side * 3 * side;
    ASSERT_GT(fileSize, vorn::image::kMaxBareImage);
    put32(2, fileSize);
    put32(18, side);
    put32(22, side);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{0}}) {
        const Outcome o = feed(header, piece, false);
        ASSERT_EQ(o.step, ReplyReader::Step::Failed) << "in pieces of " << piece;
        EXPECT_EQ(o.why, Failure::Unterminated);
        EXPECT_NE(o.detail.find("more than a screen can be"), std::string::npos) << o.detail;
    }
}

} // namespace

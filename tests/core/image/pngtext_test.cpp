// Texts put into a PNG file: each readable by libpng as it was given, in the chunk its bytes
// call for, with the image untouched; a file whose chunks are not whole is refused.
#include "core/image/pngtext.h"
#include "support/pngtexts.h"
#include "support/qtpixels.h"
#include "support/scope_simulator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::image::PngText;
using vorn::image::withText;
using vorn::test::pngTexts;

// Returns a reference to the simulator's PNG, so the calls below slice one and the same file.
const std::string& png() { return vorn::test::scopeScreenPng(); }

// A text that is valid UTF-8 beyond ASCII goes into iTXt, anything else into tEXt, which holds
// Latin-1. Control characters become one space each, so \r\n gives two; \x85 is neither UTF-8 on
// its own nor a printable Latin-1 character and becomes a question mark.
TEST(PngText, EachTextReadsBackInTheChunkItsBytesCallFor)
{
    const struct {
        const char* name;
        std::string given;
        std::string chunk;
        std::string readBack;
    } cases[] = {
        {"ASCII", "VORN,ScopeSim,SIM0001,1.0", "tEXt", "VORN,ScopeSim,SIM0001,1.0"},
        {"Chinese", "普源,示波器,序列号 01", "iTXt", "普源,示波器,序列号 01"},
        {"Latin-1, not UTF-8", "Mess\xe9quipement", "tEXt", "Mess\xe9quipement"},
        {"control characters", "a\r\nb\tc\x7f", "tEXt", "a  b c "},
        {"bytes Latin-1 leaves out", "x\x85y", "tEXt", "x?y"},
    };
    for (const auto& c : cases) {
        const auto written = withText(png(), {{"Source", c.given}});
        ASSERT_TRUE(written.ok()) << c.name << " " << written.detail;
        // A chunk's keyword follows its type directly, so the two joined together can be searched
        // for as one string.
        EXPECT_NE(written.value.find(c.chunk + "Source"), std::string::npos) << c.name;
        bool refused = false;
        const auto texts = pngTexts(written.value, &refused);
        EXPECT_FALSE(refused) << c.name << ": libpng takes every chunk, CRC included";
        EXPECT_EQ(texts.at("Source"), c.readBack) << c.name;
        EXPECT_EQ(vorn::test::qtPixels(written.value), vorn::test::qtPixels(png())) << c.name;
    }
}

TEST(PngText, SeveralTextsComeInTheirOrderBeforeTheImageData)
{
    // find gives npos, the largest value, for a text that is absent, so a missing one fails a
    // comparison below instead of slipping through.
    const auto written = withText(png(), {{"Source", "a"}, {"Creation Time", "b"}, {"Software", "c"}});
    ASSERT_TRUE(written.ok()) << written.detail;
    const auto source = written.value.find("tEXtSource");
    const auto time = written.value.find("tEXtCreation Time");
    const auto software = written.value.find("tEXtSoftware");
    EXPECT_LT(source, time);
    EXPECT_LT(time, software);
    EXPECT_LT(software, written.value.find("IDAT"));
    EXPECT_EQ(pngTexts(written.value).size(), 3u);
}

TEST(PngText, AFileWhoseChunksAreNotWholeIsRefused)
{
    // 33 bytes are the 8 of the signature and the 25 of IHDR: length 4, type 4, data 13, CRC 4.
    // The 12 of IEND below are the same fields without data.
    const std::string ihdr = png().substr(0, 33); // the signature and IHDR
    const std::string iend = png().substr(png().size() - 12);
    // The chunk past the end claims 0x00010000, or 65536 bytes, where 15 follow. The next claims
    // 0x80000000, one more than PNG's limit of 2^31 - 1. Both headers are given their size of 8,
    // as a plain literal would end at its first zero byte.
    const struct {
        const char* name;
        std::string file;
        const char* reason;
    } cases[] = {
        {"not a PNG", "BM" + png().substr(2), "not a PNG file"},
        {"cut off", png().substr(0, png().size() - 5), "the file ends before its IEND chunk"},
        {"no IEND", png().substr(0, png().size() - 12), "the file ends before its IEND chunk"},
        {"a chunk past the end", ihdr + std::string("\x00\x01\x00\x00IDAT", 8) + "xyz" + iend,
         "a chunk runs past the end of the file"},
        {"a length PNG does not allow", ihdr + std::string("\x80\x00\x00\x00IDAT", 8) + iend,
         "a chunk runs past the end of the file"},
        {"no image data", ihdr + iend, "the file holds no image data"},
    };
    for (const auto& c : cases) {
        const auto written = withText(c.file, {{"Source", "x"}});
        EXPECT_FALSE(written.ok()) << c.name;
        // The reason is compared in full, so that a file refused for some other fault than the one
        // built into it does not pass.
        EXPECT_EQ(written.detail, c.reason) << c.name;
    }
}

} // namespace

// A capture saved as PNG, against the simulated oscilloscope over real TCP into a real
// folder: the file holds the screen's pixels, and a screen that cannot become a PNG is
// kept as the BMP it came as.
#include "core/capture/capture.h"
#include "core/image/convert.h"
#include "core/image/bmpfiles.h"
#include "support/diagcapture.h"
#include "support/localtime.h"
#include "support/loopback_endpoint.h"
#include "support/qtpixels.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace capture = vorn::capture;
namespace fs = std::filesystem;

using vorn::test::DiagCapture;
using vorn::test::makeBmp;
using vorn::test::putLe;
using vorn::test::qtPixels;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::slurp;

// A fixed clock makes the file names predictable, and gives captures without a custom name the
// same one, so that the numbering shows.
std::tm fixedTime() { return vorn::test::localTimeAt(2026, 3, 4, 0, 0, 0); }

class PngCapture : public ::testing::Test {
protected:
    vorn::Result<capture::Shot> take(bool invert, std::optional<std::string> name)
    {
        vorn::link::Scpiclient client;
        client.reset(
            std::make_unique<vorn::link::tcp::TCPPort>(vorn::link::TcpEndpoints{vorn::test::loopbackAt(sim.port())}));
        EXPECT_TRUE(client.open(0));
        return capture::takeScreenshot(client, {.invert = invert,
                                                .customName = std::move(name),
                                                .folder = folder,
                                                .clock = fixedTime,
                                                .format = capture::ImageFormat::Png});
    }

    ScopeSimulator sim;
    vorn::test::TempDir tmp;
    // Declared after tmp because it is initialised from it; members are built in the order of
    // declaration.
    fs::path folder = tmp.path();
};

TEST_F(PngCapture, SavesTheScreensPixelsUnderAPngName)
{
    // The rows build on each other in one folder. The second finds the first one's timestamp name
    // taken and gets -2; the fourth writes over the third's scope1.png.
    const struct {
        bool invert;
        std::optional<std::string> name;
        const char* file;
    } cases[] = {
        {false, std::nullopt, "VORN-2026-03-04-00-00-00.png"},
        {true, std::nullopt, "VORN-2026-03-04-00-00-00-2.png"},
        {true, "scope1", "scope1.png"},
        {false, "scope1", "scope1.png"}, // a custom name replaces its file
    };
    for (const auto& c : cases) {
        DiagCapture cap;
        const auto shot = take(c.invert, c.name);
        ASSERT_TRUE(shot.ok()) << c.file << " " << shot;
        EXPECT_EQ(shot.value.file, folder / c.file);
        // The simulator sends a BMP, so the clipboard's image is that BMP, inverted or not, and
        // never a decoded PNG.
        const std::string bmp = c.invert ? vorn::image::invertColors(ScopeSimulator::screen()) : ScopeSimulator::screen();
        EXPECT_TRUE(shot.value.image == bmp) << c.file << ": the clipboard still gets the BMP";
        const std::string png = slurp(shot.value.file);
        ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << c.file;
        // A tenth of the BMP's size is a loose bound: it shows that the pixels are really
        // compressed without fixing the encoder's exact output.
        EXPECT_LT(png.size(), bmp.size() / 10) << c.file;
        EXPECT_EQ(qtPixels(png), qtPixels(bmp)) << c.file;
        EXPECT_TRUE(cap.lines().empty()) << c.file;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++files;
    // Four captures leave three files: two with a timestamp and one scope1.png.
    EXPECT_EQ(files, 3u);
}

TEST_F(PngCapture, AScreenThatCannotBeAPngIsSavedAsTheBmpItWas)
{
    const std::string& screen = ScopeSimulator::screen();
    std::string rle = makeBmp({.bits = 8, .width = 4, .height = 4});
    // Offset 30 of a BMP is its compression field, where 1 means 8-bit run-length encoding; 18 and
    // 22, used below, are the width and the height.
    putLe(rle, 30, 1);
    std::string zeroSize = makeBmp({.bits = 24, .width = 5, .height = 3});
    putLe(zeroSize, 18, 0);
    std::string huge = makeBmp({.bits = 24, .width = 5, .height = 3});
    putLe(huge, 18, 100000);
    putLe(huge, 22, 100000);
    std::string badIndex = makeBmp({.bits = 8, .width = 3, .height = 2, .colours = 4});
    // Three one-byte indices are padded to a row of four, so the last byte of the file is padding
    // and the one before it the last pixel. A palette of 4 colours allows 0 to 3, which makes 4
    // the first index out of range.
    badIndex[badIndex.size() - 2] = static_cast<char>(4);
    const struct {
        const char* name;
        std::string body;
        std::string reason;
    } cases[] = {
        {"cut off", screen.substr(0, screen.size() - 100), "cut off in its pixels"},
        {"run-length encoded", rle, "run-length encoded"},
        {"zero size", zeroSize, "a size of 0 x 3"},
        {"huge", huge, "too large: 100000 x 100000"},
        {"a palette index out of range", badIndex, "a palette index out of range"},
        {"a BMP in name only", "BM, but short", "not a BMP file"},
    };
    // Every case saves as scope1, so each must replace the last one's BMP, and a scope1.png left
    // by any of them would be caught.
    for (const auto& c : cases) {
        ScopeBehaviour damaged;
        damaged.screenBody = c.body;
        sim.setBehaviour(damaged);
        DiagCapture cap;
        const auto shot = take(false, "scope1");
        ASSERT_TRUE(shot.ok()) << c.name << " " << shot;
        EXPECT_EQ(shot.value.file, folder / "scope1.bmp") << c.name;
        EXPECT_TRUE(slurp(folder / "scope1.bmp") == c.body) << c.name;
        // The whole console output is compared: one line with the reason, and no second message
        // about the same failure.
        EXPECT_EQ(cap.lines(),
                  std::vector<std::string>{"cannot make a PNG of the screen (" + c.reason + "): saved as BMP"})
            << c.name;
        EXPECT_FALSE(fs::exists(folder / "scope1.png")) << c.name;
    }
}

} // namespace

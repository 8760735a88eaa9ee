// Screens of every kind an instrument may send, told by their first bytes, against the
// simulated oscilloscope over real TCP into a real folder: what is saved, under which
// extension, what the clipboard would get, and what the console says; and the texts a PNG
// file carries.
#include "core/capture/capture.h"
#include "core/capture/session.h"
#include "core/image/convert.h"
#include "core/image/screenformat.h"
#include "core/link/tcp/tcpport.h"
#include "support/diagcapture.h"
#include "support/localtime.h"
#include "support/loopback_endpoint.h"
#include "support/pngtexts.h"
#include "support/qtpixels.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace capture = vorn::capture;
namespace fs = std::filesystem;

using vorn::image::ScreenFormat;
using vorn::test::DiagCapture;
using vorn::test::pngTexts;
using vorn::test::qtPixels;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::slurp;
using namespace std::chrono_literals;

// Every capture falls in the same second, so their names collide unless the earlier files are kept
// and the new ones numbered.
std::tm fixedTime() { return vorn::test::localTimeAt(2026, 3, 4, 5, 6, 7); }

// invertPixels inverts the colours alone by default and leaves alpha as it is.
QImage inverted(QImage image)
{
    image.invertPixels();
    return image;
}

// The same bytes, as far as the text chunks put before the first IDAT leave them.
bool sameAroundTexts(const std::string& written, const std::string& original)
{
    // A chunk starts with its 4-byte length, before the type that find stops at. Going back 4 puts
    // the cut between two chunks, where the texts are inserted.
    const std::size_t data = original.find("IDAT") - 4;
    // The strict comparison of sizes demands that something was inserted; the head and the tail
    // must then match the original byte for byte.
    return written.size() > original.size() && written.starts_with(original.substr(0, data))
           && written.ends_with(original.substr(data));
}

// An instrument's error answer, which may arrive in place of a screen and begins like no image.
constexpr std::string_view kNotAnImage = "-113,\"Undefined header\"";

TEST(ScreenFormat, TheFirstBytesTellTheKind)
{
    // Two bytes are enough for a BMP, three for a JPEG and the full eight for a PNG. The fourth
    // byte of a JPEG differs between its variants and is not looked at.
    const struct {
        std::string reply;
        ScreenFormat format;
    } cases[] = {
        {"BM\x36\x00", ScreenFormat::Bmp},
        {"BM", ScreenFormat::Bmp},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), ScreenFormat::Png},
        {"\x89PNG\r\n\x1a", ScreenFormat::Unknown}, // one byte short of the signature
        {"\x89PNG\n\r\x1a\n", ScreenFormat::Unknown}, // the line ends swapped, as a text transfer would
        {"\xff\xd8\xff\xe0", ScreenFormat::Jpeg},
        {"\xff\xd8\xff\xe1", ScreenFormat::Jpeg}, // Exif
        {"\xff\xd8", ScreenFormat::Unknown},
        {"bm", ScreenFormat::Unknown},
        {"", ScreenFormat::Unknown},
        {"#ERR -113", ScreenFormat::Unknown},
    };
    // PrintToString escapes the unprintable bytes, so a failing reply can be told from the others
    // in the output.
    for (const auto& c : cases)
        EXPECT_EQ(vorn::image::screenFormatOf(c.reply), c.format) << ::testing::PrintToString(c.reply);
}

class ScreenFormats : public ::testing::Test {
protected:
    ScreenFormats() { linkTo(sim.port(), 5s); }

    void linkTo(std::uint16_t port, std::chrono::milliseconds idle)
    {
        client.reset(std::make_unique<vorn::link::tcp::TCPPort>(vorn::link::TcpEndpoints{vorn::test::loopbackAt(port)},
                                                                vorn::link::net::SocketWaits{5s, idle, 5s}));
    }

    // The format is left at its default, so a BMP stays a BMP unless a test asks for PNG.
    // keepEarlier goes with the fixed clock: without it captures of the same name would replace
    // each other.
    capture::Request request(std::string query, bool invert = false, bool clipboard = false) const
    {
        capture::Request r{invert, std::nullopt, folder};
        r.clock = fixedTime;
        r.query = std::move(query);
        r.clipboard = clipboard;
        r.keepEarlier = true;
        r.software = "vorn-test 9.9";
        return r;
    }

    vorn::Result<capture::Shot> take(const capture::Request& r)
    {
        // A failed capture may leave the link closed, so this is asked each time. The braces keep
        // the macro's own if and else apart from this one.
        if (client.isclosed()) {
            EXPECT_TRUE(client.open(0));
        }
        return capture::takeScreenshot(client, r);
    }

    // The simulator is declared before the client and so outlives it: the client's link is gone
    // before the port it talks to.
    ScopeSimulator sim;
    vorn::link::Scpiclient client;
    vorn::test::TempDir tmp;
    fs::path folder = tmp.path();
};

TEST_F(ScreenFormats, EachKindIsSavedAsWhatItIsWithInversionAndClipboardWhereTheyApply)
{
    const std::string& bmp = ScopeSimulator::screen();
    const std::string& png = vorn::test::scopeScreenPng();
    const std::string& jpeg = vorn::test::scopeScreenJpeg();
    // The simulator picks the format from the query, which is spelled long and short, in upper and
    // lower case. The unknown kind asks as for a BMP and gets its odd reply through the behaviour
    // set in the loop.
    const struct {
        const char* query;
        ScreenFormat format;
        const char* extension;
        const char* kind; // in the console's refusals
    } kinds[] = {
        {":display:data?", ScreenFormat::Bmp, ".bmp", ""},
        {":DISP:DATA? PNG", ScreenFormat::Png, ".png", ""},
        {":display:data? jpeg", ScreenFormat::Jpeg, ".jpg", "a JPEG screen"},
        {":display:data?", ScreenFormat::Unknown, ".bin", "a screen of unknown format"},
    };
    for (const auto& k : kinds)
        for (const bool invert : {false, true})
            for (const bool clipboard : {false, true}) {
                const std::string what =
                    std::string(k.query) + (invert ? " inverted" : "") + (clipboard ? " for the clipboard" : "");
                // A fresh behaviour in each round, so that an error text set for one kind does not
                // stay on for the next.
                ScopeBehaviour b;
                if (k.format == ScreenFormat::Unknown)
                    b.screenBody = std::string(kNotAnImage); // an error text where a screen should be
                sim.setBehaviour(b);
                DiagCapture cap;
                const auto shot = take(request(k.query, invert, clipboard));
                ASSERT_TRUE(shot.ok()) << what << " " << shot;
                EXPECT_EQ(shot.value.file.extension(), k.extension) << what;
                const std::string file = slurp(shot.value.file);
                // What the console should say, in order: the unknown format first, then the
                // refused inversion, then the refused copy. For BMP and PNG it stays empty, which
                // demands silence.
                std::vector<std::string> lines;
                switch (k.format) {
                case ScreenFormat::Bmp:
                    EXPECT_TRUE(file == (invert ? vorn::image::invertColors(bmp) : bmp)) << what;
                    EXPECT_TRUE(shot.value.image == file) << what << ": the clipboard takes the BMP itself";
                    break;
                case ScreenFormat::Png:
                    if (invert) {
                        // The simulator's PNG shows the same screen as its BMP, so the BMP serves
                        // as an independent source for the expected pixels.
                        EXPECT_EQ(qtPixels(file), inverted(qtPixels(bmp))) << what;
                    } else {
                        // Not equal as a whole: the capture's texts are put in even when the
                        // picture itself is left alone.
                        EXPECT_TRUE(sameAroundTexts(file, png)) << what << ": the instrument's PNG as it came";
                    }
                    if (clipboard) {
                        // Compared with the saved file, not with the reply, so with inversion on,
                        // the clipboard must get the inverted picture too.
                        EXPECT_EQ(qtPixels(shot.value.image), qtPixels(file)) << what;
                    } else {
                        EXPECT_TRUE(shot.value.image.empty()) << what;
                    }
                    break;
                case ScreenFormat::Jpeg:
                // Neither kind can be inverted or copied, so both options change only the
                // console's lines, never the saved bytes.
                case ScreenFormat::Unknown:
                    EXPECT_TRUE(file == (k.format == ScreenFormat::Jpeg ? jpeg : std::string(kNotAnImage))) << what;
                    EXPECT_TRUE(shot.value.image.empty()) << what;
                    if (k.format == ScreenFormat::Unknown)
                        lines.push_back("the screen is not a BMP, PNG or JPEG image: saved as it came, as .bin");
                    if (invert)
                        lines.push_back(std::string("cannot invert ") + k.kind + ": saved as it came");
                    if (clipboard)
                        lines.push_back(std::string("cannot copy ") + k.kind + " to the clipboard");
                    break;
                }
                EXPECT_EQ(cap.lines(), lines) << what;
            }
    // Four kinds, each with and without inversion and clipboard, make 16 captures and as many
    // files, all taken in the same second.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 16) << "nothing replaced";
}

// A reply that says it is a PNG but is not one whole: never lost, saved as it came.
TEST_F(ScreenFormats, ADamagedPngIsSavedAsItCame)
{
    const std::string& png = vorn::test::scopeScreenPng();
    // The signature is whole in all three, so each is told as a PNG and fails later. 0x7fffffff is
    // the greatest length PNG allows, so that chunk is wrong only for having a single byte behind
    // it.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"cut off", png.substr(0, png.size() / 2)},
        {"a chunk longer than the file", png.substr(0, 33) + std::string("\x7f\xff\xff\xffIDAT", 8) + "x"},
        {"the signature alone", png.substr(0, 8)},
    };
    for (const auto& c : cases) {
        ScopeBehaviour b;
        b.screenBody = c.body;
        sim.setBehaviour(b);
        DiagCapture cap;
        // Inversion and clipboard are both asked for, so that each step that needs the chunks
        // fails in turn and has to report it: reading, copying, then adding the texts.
        const auto shot = take(request(":display:data?", true, true));
        ASSERT_TRUE(shot.ok()) << c.name << " " << shot;
        EXPECT_EQ(shot.value.file.extension(), ".png") << c.name;
        // Adding the texts fails as well, so the file must equal the reply exactly, with nothing
        // put in.
        EXPECT_TRUE(slurp(shot.value.file) == c.body) << c.name;
        EXPECT_TRUE(shot.value.image.empty()) << c.name;
        ASSERT_EQ(cap.lines().size(), 3u) << c.name;
        // The reason in brackets depends on the damage, so only the words around it are checked.
        EXPECT_TRUE(cap.lines()[0].starts_with("cannot read the PNG screen (")) << cap.lines()[0];
        EXPECT_TRUE(cap.lines()[0].ends_with("): saved as it came, not inverted")) << cap.lines()[0];
        EXPECT_EQ(cap.lines()[1], "cannot copy the screen to the clipboard: its PNG cannot be read") << c.name;
        EXPECT_TRUE(cap.lines()[2].starts_with("cannot put the capture's texts into the PNG (")) << cap.lines()[2];
    }
}

// Captures go through a session here instead of a bare call, because it is the session that asks
// for the instrument's identity and remembers the answer.
class PngTextsTest : public ScreenFormats {
protected:
    static vorn::link::Link linkAt(std::uint16_t port, std::chrono::milliseconds idle = 5s)
    {
        return vorn::link::TcpLink{vorn::test::loopbackAt(port), {5s, idle, 5s}};
    }
    // Optional so that a test can put a new session in its place with emplace, which is how a new
    // link begins. The base class has set up the simulator and the client by the time this is
    // built.
    std::optional<capture::Session> session{std::in_place, client, linkAt(sim.port())};
};

// Who, when and with what: on every PNG written, from a BMP screen or a PNG one; the
// identity asked once on the link, and never for a file that is not a PNG.
TEST_F(PngTextsTest, APngNamesTheInstrumentTheTimeAndTheProgram)
{
    capture::Request asBmp = request(":display:data?");
    EXPECT_TRUE(session->next(asBmp).ok());
    EXPECT_EQ(sim.timesReceived("*IDN?"), 0u) << "no PNG, no question";

    capture::Request fromBmp = asBmp;
    fromBmp.format = capture::ImageFormat::Png;
    for (const auto& r : {fromBmp, request(":display:data? png"), request(":display:data? png", true)}) {
        const auto shot = session->next(r);
        ASSERT_TRUE(shot.ok()) << *r.query << " " << shot;
        const auto texts = pngTexts(slurp(shot.value.file));
        EXPECT_EQ(texts.size(), 3u) << *r.query;
        EXPECT_EQ(texts.at("Source"), ScopeSimulator::identityLine()) << *r.query;
        EXPECT_EQ(texts.at("Software"), "vorn-test 9.9") << *r.query;
        EXPECT_TRUE(std::regex_match(texts.at("Creation Time"), std::regex(R"(2026-03-04T05:06:07[+-]\d\d:\d\d)")))
            << texts.at("Creation Time");
    }
    EXPECT_EQ(sim.timesReceived("*IDN?"), 1u) << "once per link";
    session.emplace(client, linkAt(sim.port()));
    EXPECT_TRUE(session->next(fromBmp).ok());
    EXPECT_EQ(sim.timesReceived("*IDN?"), 2u) << "a new link asks again";
}

// An instrument that does not answer *IDN?: the PNG goes without its Source, one console
// line says so, and the link its silence closed opens again for the next capture.
TEST_F(PngTextsTest, WithoutAnIdentityThePngNamesNoSource)
{
    ScopeBehaviour nameless;
    nameless.nameless = true;
    sim.setBehaviour(nameless);
    // The silence has to run out before the capture can go on, so 300 ms stands in for the usual 5
    // s.
    session.emplace(client, linkAt(sim.port(), 300ms));
    DiagCapture cap;
    // The first capture meets the silence and the second must not ask again: a missing answer is
    // remembered as well as a given one.
    for (int i = 0; i < 2; ++i) {
        const auto shot = session->next(request(":display:data? png"));
        ASSERT_TRUE(shot.ok()) << shot;
        const auto texts = pngTexts(slurp(shot.value.file));
        EXPECT_EQ(texts.count("Source"), 0u);
        // Creation Time and Software remain; neither of them needs the instrument.
        EXPECT_EQ(texts.size(), 2u);
    }
    EXPECT_TRUE(cap.contains("the instrument gave no identity: the PNG does not name it"));
    EXPECT_EQ(sim.timesReceived("*IDN?"), 1u);
    // One connection was lost to the unanswered question and a second one opened after it. Fewer
    // would mean that the link was not renewed, more that it was dropped again.
    EXPECT_EQ(sim.accepted(), 2u);
}

} // namespace

// A capture: the colour inversion, and the one call that fetches, inverts, names and saves,
// against the simulated oscilloscope over real TCP into a real folder.
#include "core/capture/capture.h"
#include "core/files/namepattern.h"
#include "core/image/convert.h"
#include "core/instrument/identity.h"
#include "core/link/identify.h"
#include "support/diagcapture.h"
#include "support/localtime.h"
#include "support/loopback_endpoint.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"
#include "support/testbytes.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/childprocess.h"

#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace capture = vorn::capture;
namespace fs = std::filesystem;

using vorn::Failure;
using vorn::test::DiagCapture;
using vorn::test::ramp;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::slurp;
using namespace std::chrono_literals;

// Sizes 0 to 65 must come back unchanged, an empty string included; 66 is the first with an
// inverted byte, and 6220854 is the size of the simulator's whole screen.
TEST(InvertColors, KeepsTheFirst65BytesAndInvertsTheRest)
{
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{66},
                          std::size_t{73}, std::size_t{6220854}}) {
        const std::string in = ramp(n);
        const std::string out = vorn::image::invertColors(in);
        ASSERT_EQ(out.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(in[i]);
            // Offset 64 is the last byte kept. From offset 65 on, a byte b becomes 255 - b, so 10
            // would come back as 245.
            const auto want = i < 65 ? b : static_cast<unsigned char>(255 - b);
            ASSERT_EQ(static_cast<unsigned char>(out[i]), want) << "size " << n << " offset " << i;
        }
    }
}

// Passed as the clock of a request, so that file names can be compared exactly. Month, day and
// time are single digits, which makes a missing leading zero show in the name.
std::tm fixedTime() { return vorn::test::localTimeAt(2026, 3, 4, 5, 6, 7); }

// The name that fixedTime() leads to; the two must change together, as must the numbered names
// spelled out in the tests below.
constexpr const char* kStamped = "VORN-2026-03-04-05-06-07.bmp";

class TakeScreenshot : public ::testing::Test {
protected:
    // A link to the simulator; idle: a shorter wait for the next byte, for a silent one.
    void connect(std::chrono::milliseconds idle = vorn::link::waits::kTcpIdle)
    {
        client.reset(std::make_unique<vorn::link::tcp::TCPPort>(
            vorn::link::TcpEndpoints{vorn::test::loopbackAt(sim.port())}, vorn::link::net::SocketWaits{5s, idle, 5s}));
        ASSERT_TRUE(client.open(0));
    }

    capture::Request request(bool invert = false, std::optional<std::string> name = std::nullopt) const
    {
        // Format, identity, number and keepEarlier stay at their defaults; a test that needs them
        // sets them on the returned request.
        return {invert, std::move(name), folder, fixedTime};
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted by their bytes to
        // make comparisons stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the client, so it is destroyed after it and outlives the client's
    // connection.
    ScopeSimulator sim;
    vorn::link::Scpiclient client;
    vorn::test::TempDir tmp;
    // Initialised from tmp, so it must stay declared after it.
    fs::path folder = tmp.path();
};

TEST_F(TakeScreenshot, SavesTheScreenByteForByteUnderTheTimeStamp)
{
    connect();
    const auto shot = capture::takeScreenshot(client, request());
    ASSERT_TRUE(shot.ok()) << shot;
    EXPECT_EQ(shot.value.file, folder / kStamped);
    EXPECT_TRUE(slurp(shot.value.file) == ScopeSimulator::screen());
    EXPECT_TRUE(shot.value.image == ScopeSimulator::screen()) << "the bytes for the clipboard are the ones saved";
    // One capture sends one query and nothing else; the space and the line feed after it are part
    // of what goes out.
    EXPECT_EQ(sim.received(), ":display:data? \n");
}

TEST_F(TakeScreenshot, InvertsWhenAskedAndACustomNameReplacesItsFile)
{
    connect();
    // The plain screen goes in first, so the inverted bytes found later under the same name prove
    // that the second capture replaced the file.
    ASSERT_TRUE(capture::takeScreenshot(client, request(false, "scope1")).ok());
    const auto shot = capture::takeScreenshot(client, request(true, "scope1"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.value.file, folder / "scope1.bmp");
    const std::string inverted = vorn::image::invertColors(ScopeSimulator::screen());
    EXPECT_TRUE(slurp(shot.value.file) == inverted);
    EXPECT_TRUE(shot.value.image == inverted);
    EXPECT_EQ(files(), std::vector<std::string>{"scope1.bmp"});

    // A time-stamped name never replaces: the same second's second capture is numbered.
    ASSERT_TRUE(capture::takeScreenshot(client, request()).ok());
    ASSERT_EQ(capture::takeScreenshot(client, request(false, "")).value.file, folder / "VORN-2026-03-04-05-06-07-2.bmp")
        << "an empty custom name is no name";
    // The numbered name sorts first because '-' comes before '.' in ASCII.
    EXPECT_EQ(files(), (std::vector<std::string>{"VORN-2026-03-04-05-06-07-2.bmp", kStamped, "scope1.bmp"}));
}

TEST_F(TakeScreenshot, ALinkFailureSavesNothingAndSaysWhy)
{
    ScopeBehaviour empty;
    empty.screenBody = std::string();
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeBehaviour cut;
    cut.closeAfter = 100000;
    ScopeBehaviour notBlock;
    notBlock.reply = "ERR -113\n";
    const struct {
        const char* name;
        ScopeBehaviour behaviour;
        vorn::Result<capture::Shot> outcome;
        std::string lastLine;
    } cases[] = {
        {"empty screen", empty, {Failure::EmptyReply}, "empty screen data"},
        {"silent", silent, {Failure::NoReply, {}, "0.3 s"}, "had error in get bin head"},
        {"cut off", cut, {Failure::PeerClosed}, "port is closed!"},
        {"no block", notBlock, {Failure::NotABlock, {}, "ERR -113\n"}, "had error in get bin head"},
    };
    // The screen is made once per process, slowly under a sanitizer: not within the short
    // idle wait that the silent case needs.
    ASSERT_FALSE(ScopeSimulator::screen().empty());
    for (const auto& c : cases) {
        sim.setBehaviour(c.behaviour);
        connect(300ms);
        DiagCapture cap;
        EXPECT_EQ(capture::takeScreenshot(client, request(true, "scope1")), c.outcome) << c.name;
        ASSERT_FALSE(cap.lines().empty()) << c.name;
        EXPECT_EQ(cap.lines().back(), c.lastLine) << c.name;
        EXPECT_FALSE(capture::savingFailed(c.outcome.why)) << c.name;
        EXPECT_TRUE(fs::is_empty(folder)) << c.name;
    }
}

// The screen dripping in: the first report is the header's (nothing of the total yet),
// each later one says more has come, the last says all of it; a text reply reports nothing.
TEST_F(TakeScreenshot, ReportsHowMuchOfTheScreenHasCome)
{
    ScopeBehaviour drip;
    // About 32 pieces for a screen of 6220854 bytes, enough for several reports between the first
    // and the last.
    drip.chunkSize = 200000;
    drip.pause = 1ms;
    sim.setBehaviour(drip);
    connect();
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    client.setProgress([&](std::size_t received, std::size_t total) { reports.emplace_back(received, total); });
    ASSERT_TRUE(capture::takeScreenshot(client, request()).ok());
    const std::size_t size = ScopeSimulator::screen().size();
    ASSERT_GT(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::pair(std::size_t{0}, size));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, size) << i;
        // Strictly greater: a report that repeats the earlier count fails the test.
        EXPECT_GT(reports[i].first, reports[i - 1].first) << i;
    }
    EXPECT_EQ(reports.back().first, size);

    // Emptied while the callback stays set, so anything found after the text query could only come
    // from that query.
    reports.clear();
    sim.setBehaviour({});
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").ok());
    EXPECT_TRUE(reports.empty());
}

// Whoever asked for the screen has gone: nothing is saved, even when the whole screen came
// before the cancel (right after the read, as its debug line says).
TEST_F(TakeScreenshot, ACancelledCaptureSavesNothing)
{
    enum When { Before, AfterTheScreen };
    for (const When when : {Before, AfterTheScreen}) {
        vorn::CancelFlag cancel; // each round's own: a raised flag stays raised
        client = vorn::link::Scpiclient(true);
        client.watch(&cancel);
        connect();
        DiagCapture cap([&](std::string_view line) {
            if (when == AfterTheScreen && line.starts_with("recv data: True"))
                cancel.request();
        });
        if (when == Before)
            cancel.request();
        const auto r = request();
        EXPECT_EQ(capture::takeScreenshot(client, r), vorn::Result<capture::Shot>(Failure::Cancelled)) << when;
        EXPECT_EQ(cap.contains("recv data: True ,  6220854 bytes"), when != Before) << when;
        EXPECT_TRUE(fs::is_empty(folder)) << when;
    }
}

TEST_F(TakeScreenshot, AFolderThatCannotTakeTheFileSaysWhyAndKeepsTheImage)
{
    const fs::path notAFolder = folder / "not-a-folder";
    // The temporary stream creates the file and closes it at the end of the statement, so a
    // regular file stands where the capture expects a folder.
    std::ofstream(notAFolder).put('x');
    connect();
    DiagCapture cap;
    const auto shot = capture::takeScreenshot(client, {true, std::nullopt, notAFolder, fixedTime});
    // The file path stays empty, but the image is there and already inverted, as the request
    // asked.
    EXPECT_EQ(shot, (vorn::Result<capture::Shot>{Failure::WriteFailed,
                                                 {{}, vorn::image::invertColors(ScopeSimulator::screen())}}));
    EXPECT_TRUE(capture::savingFailed(shot.why));
    // The one line says that writing the file failed.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"写文件异常"});
}

// The identity asked of the instrument goes into the name; the clock is read once, for
// the fields and the stamp alike.
TEST_F(TakeScreenshot, TheInstrumentsIdentityNamesTheFile)
{
    connect();
    const auto asked = vorn::link::askIdentityAnswer(client);
    ASSERT_TRUE(asked.ok()) << static_cast<int>(asked.why);
    auto r = request(false, "{maker}_{model}_{serial}_{n}_{date}_{time}");
    int reads = 0;
    r.clock = [&reads] {
        ++reads;
        return fixedTime();
    };
    const auto shot =
        capture::takeScreenshot(client, r, {3, asked.value, vorn::instrument::parseIdentity(asked.value)});
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.value.file, folder / "VORN_ScopeSim_SIM0001_3_2026-03-04_05-06-07.bmp");
    EXPECT_TRUE(slurp(shot.value.file) == ScopeSimulator::screen());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(sim.received(), "*IDN? \n:display:data? \n");
}

TEST_F(TakeScreenshot, AnInstrumentThatGivesNoIdentityIsUnknown)
{
    ScopeBehaviour silent;
    silent.silent = true;
    sim.setBehaviour(silent);
    connect(300ms);
    DiagCapture cap;
    const auto asked = vorn::link::askIdentity(client);
    EXPECT_EQ(asked.why, vorn::Failure::NoReply);
    EXPECT_EQ(asked.value, vorn::instrument::Identity{});
    EXPECT_EQ(vorn::files::expandPattern("{maker}_{model}_{serial}", {asked.value, {}, 1}), "unknown_unknown_unknown");
    EXPECT_TRUE(cap.contains("the instrument gave no identity: maker, model and serial are unknown"));
}

// A filled-in name that cannot be a file name is a bad custom name: one line, then the
// time-stamped name, and it never replaces anything.
TEST_F(TakeScreenshot, AnIdentityThatMakesAnUnusableNameGivesTheTimeStampedName)
{
    connect();
    const struct {
        const char* idn;
        const char* pattern;
        const char* expanded;
    } cases[] = {
        {"VORN,Scope/Sim,1", "{maker}_{model}", "VORN_Scope/Sim"},
        {"VORN,ScopeSim,SN:1", "{serial}", "SN:1"},
        {"VORN,Scope\x01Sim,1", "{model}", "Scope\x01Sim"},
        {"VORN,ScopeSim,v1.", "{model}-{serial}", "ScopeSim-v1."},
        {"CON,ScopeSim,1", "{maker}", "CON"},
        {"VORN,LPT,1", "{model}{n}", "LPT1"},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        auto r = request(false, c.pattern);
        DiagCapture cap;
        const auto shot = capture::takeScreenshot(client, r, {1, c.idn, vorn::instrument::parseIdentity(c.idn)});
        ASSERT_TRUE(shot.ok()) << c.idn;
        names.push_back(shot.value.file.filename().string());
        EXPECT_EQ(cap.lines(), std::vector<std::string>{std::string("invalid file name ") + c.expanded
                                                        + " - using the time-stamped name"})
            << c.idn;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"VORN-2026-03-04-05-06-07.bmp", "VORN-2026-03-04-05-06-07-2.bmp",
                                               "VORN-2026-03-04-05-06-07-3.bmp", "VORN-2026-03-04-05-06-07-4.bmp",
                                               "VORN-2026-03-04-05-06-07-5.bmp", "VORN-2026-03-04-05-06-07-6.bmp"}));
}

// In a series a custom name is numbered like the time stamp; alone it replaces its file.
TEST_F(TakeScreenshot, ASeriesKeepsEveryFileOfOneName)
{
    connect();
    std::vector<fs::path> saved;
    // The two single captures both write scope.bmp. The series ones find it taken and move on to
    // scope-2.bmp and scope-3.bmp.
    for (const bool series : {false, false, true, true}) {
        auto r = request(false, "scope");
        r.keepEarlier = series;
        saved.push_back(capture::takeScreenshot(client, r).value.file);
    }
    EXPECT_EQ(saved, (std::vector<fs::path>{folder / "scope.bmp", folder / "scope.bmp", folder / "scope-2.bmp",
                                            folder / "scope-3.bmp"}));
}

#ifndef _WIN32
// Root writes into read-only folders, so the capture runs in a child that gives up root.
TEST_F(TakeScreenshot, AFolderThatRefusesNewFilesIsNotWritable)
{
    // The child can report back only through its exit status, so each way to fail has its own
    // number and 0 means that everything matched.
    constexpr int kCannotDropRoot = 3, kOtherOutcome = 4, kOtherLine = 5;
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int exit = vorn::test::exitOfChild([&] {
        constexpr uid_t kNobody = 65534;
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return kCannotDropRoot;
        connect();
        DiagCapture cap;
        const auto shot = capture::takeScreenshot(client, request(false, "scope1"));
        // Even when nothing can be written, the result keeps the image, here not inverted.
        if (shot != vorn::Result<capture::Shot>{Failure::NotWritable, {{}, ScopeSimulator::screen()}})
            return kOtherOutcome;
        return cap.lines() == std::vector<std::string>{"文件不可写"} ? 0 : kOtherLine;
    });
    // Given back before the skip can leave the test, so the folder can be cleared on either path.
    fs::permissions(folder, fs::perms::owner_all);
    if (exit == kCannotDropRoot)
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(exit, 0) << "4: another outcome than NotWritable with the image; 5: another console line";
    EXPECT_TRUE(fs::is_empty(folder));
}
#endif

} // namespace

// vorn-scpi as a person at a terminal meets it: the progress line while a block arrives,
// and Ctrl+C. The built program against the simulated oscilloscope, its standard error on
// a pseudo-terminal or a pipe.

#include "core/instrument/instrument.h"
#include "core/link/waits.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/started_program.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::StartedProgram;
using Stderr = StartedProgram::Stderr;
using Clock = std::chrono::steady_clock;

// What a terminal shows after these bytes: "\r" goes back to the start of the line, "\n"
// to a new one, anything else overwrites. Lines without their trailing spaces.
std::vector<std::string> screenOf(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column == line.size())
                line += c;
            else
                line[column] = c;
            ++column;
        }
    }
    for (auto& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// The indicator texts drawn, in order.
std::vector<std::string> drawn(const std::string& bytes)
{
    static const std::regex text(R"(receiving \d+\.\d MB / \d+\.\d MB \(\d+%\))");
    std::vector<std::string> texts;
    for (std::sregex_iterator i(bytes.begin(), bytes.end(), text), end; i != end; ++i)
        texts.push_back(i->str());
    return texts;
}

class CliTerminal : public ::testing::Test {
protected:
    std::string tcp(const ScopeSimulator& at) const { return "127.0.0.1:" + std::to_string(at.port()); }

    // The two ways to fetch a block into `folder`, and the line that tells of a failure.
    struct Fetch {
        const char* name;
        std::vector<std::string> args;
        std::string failure;
        fs::path file; // what a whole block leaves behind
    };
    std::vector<Fetch> fetches(const ScopeSimulator& at, const fs::path& folder) const
    {
        return {
            {"capture",
             {"--tcp", tcp(at), "--capture", "--name", "shot", "--dir", folder.string()},
             "vorn-scpi: the capture failed: ",
             folder / "shot.bmp"},
            {"block",
             {"--tcp", tcp(at), "--block", (folder / "shot.bmp").string(), std::string(vorn::instrument::kScreenQuery)},
             "vorn-scpi: the command or its reply failed: ",
             folder / "shot.bmp"},
        };
    }

    StartedProgram start(std::vector<std::string> args, Stderr where)
    {
        return StartedProgram(VORN_SCPI_EXE, args, where, dir / "out");
    }

    vorn::test::TempDir tmp;
    fs::path dir = tmp.path();
};

TEST_F(CliTerminal, ATerminalSeesTheBlockArriveAndTheLineGoesAtTheEnd)
{
    ScopeBehaviour drip;
    drip.chunkSize = 256 * 1024;
    drip.pause = std::chrono::milliseconds(20); // 24 pauses: longer than a redraw
    ScopeSimulator sim(0, drip);
    for (const auto& f : fetches(sim, dir)) {
        fs::remove(f.file);
        StartedProgram p = start(f.args, Stderr::Terminal);
        ASSERT_EQ(p.finish(), 0) << f.name << "\n" << p.err();
        EXPECT_TRUE(vorn::test::slurp(f.file) == ScopeSimulator::screen()) << f.name;

        const auto texts = drawn(p.err());
        ASSERT_FALSE(texts.empty()) << f.name << "\n" << p.err();
        EXPECT_EQ(texts.front(), "receiving 0.0 MB / 6.2 MB (0%)") << f.name;
        EXPECT_GE(std::set<std::string>(texts.begin(), texts.end()).size(), 2u) << f.name << "\n" << p.err();
        // Erased at the end: the terminal shows nothing left.
        EXPECT_EQ(screenOf(p.err()), std::vector<std::string>{""}) << f.name << "\n" << p.err();
    }
}

TEST_F(CliTerminal, NoIndicatorIntoAPipeOrWhenQuiet)
{
    ScopeSimulator sim;
    const fs::path shot = dir / "shot.bmp";
    const struct {
        Stderr where;
        std::vector<std::string> extra;
    } cases[] = {{Stderr::Pipe, {}}, {Stderr::Terminal, {"--quiet"}}};
    for (const auto& c : cases) {
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), {"--tcp", tcp(sim), "--block", shot.string(), ":DISP:DATA?"});
        StartedProgram p = start(args, c.where);
        EXPECT_EQ(p.finish(), 0) << p.err();
        EXPECT_EQ(p.err(), "") << "no text, no \\r";
        EXPECT_TRUE(vorn::test::slurp(shot) == ScopeSimulator::screen());
    }
}

// Ctrl+C with part of the block come: exit status 130 long before any wait limit, the
// failure line alone on a clean terminal, and no file (nor a temporary one).
TEST_F(CliTerminal, CtrlCMidBlockEndsTheProgramAndSavesNothing)
{
    ScopeBehaviour drip;
    drip.chunkSize = 64 * 1024;
    drip.pause = std::chrono::milliseconds(50);
    drip.holdLf = true; // the block cannot end before the interrupt, however slow the test
    ScopeSimulator sim(0, drip);
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    for (const auto& f : fetches(sim, shots)) {
        const auto began = Clock::now();
        StartedProgram p = start(f.args, Stderr::Terminal);
        ASSERT_TRUE(p.readErrUntil([](const std::string& err) { return drawn(err).size() >= 2; })) << f.name << "\n"
                                                                                                   << p.err();
        p.signal(SIGINT);
        EXPECT_EQ(p.finish(), 130) << f.name << "\n" << p.err();
        EXPECT_LT(Clock::now() - began, vorn::link::waits::kTcpIdle) << "ended before the 10 s reply limit";
        EXPECT_TRUE(fs::is_empty(shots)) << f.name;
        const std::string line = f.failure + "interrupted: the link to " + tcp(sim) + " was given up";
        const auto screen = screenOf(p.err());
        EXPECT_NE(std::find(screen.begin(), screen.end(), line), screen.end()) << f.name << "\n" << p.err();
        for (const auto& shown : screen)
            EXPECT_EQ(shown.find("receiving"), std::string::npos) << f.name << ": " << shown;
        EXPECT_TRUE(vorn::test::slurp(dir / "out").empty()) << f.name;
    }
}

// Started with SIGINT ignored (a background job of a script), vorn-scpi leaves it so: a
// SIGINT mid-screen changes nothing, and the capture ends saved.
TEST_F(CliTerminal, AnInterruptIgnoredAtTheStartStaysIgnored)
{
    ScopeBehaviour drip; // about a second for the screen
    drip.chunkSize = 256 * 1024;
    drip.pause = std::chrono::milliseconds(40);
    ScopeSimulator sim(0, drip);
    StartedProgram p(VORN_SCPI_EXE, {"--tcp", tcp(sim), "--capture", "--name", "shot", "--dir", dir.string()},
                     Stderr::Pipe, dir / "out", {SIGINT});
    ASSERT_TRUE(sim.waitReceived(vorn::instrument::kScreenQuery.size())) << "the query went out";
    p.signal(SIGINT);
    EXPECT_EQ(p.finish(), 0) << p.err();
    EXPECT_TRUE(vorn::test::slurp(dir / "shot.bmp") == ScopeSimulator::screen());
}

// An instrument that never answers: SIGINT or SIGTERM ends the wait for its reply.
TEST_F(CliTerminal, AnInterruptEndsTheWaitForASilentInstrument)
{
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeSimulator sim(0, silent);
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    for (const int sig : {SIGINT, SIGTERM}) {
        const std::size_t before = sim.received().size();
        const auto began = Clock::now();
        StartedProgram p = start({"--tcp", tcp(sim), "--capture", "--dir", shots.string()}, Stderr::Pipe);
        // The identity goes unanswered first (at most 2 s), then the screen query.
        ASSERT_TRUE(
            sim.waitReceived(before + std::string_view("*IDN? \n").size() + vorn::instrument::kScreenQuery.size()))
            << "the query went out";
        p.signal(sig);
        EXPECT_EQ(p.finish(), 130) << sig;
        EXPECT_LT(Clock::now() - began, vorn::link::waits::kTcpIdle) << "ended before the 10 s reply limit";
        EXPECT_EQ(p.err(), "the instrument gave no identity: the screen is asked with :display:data?\n"
                           "vorn-scpi: the capture failed: interrupted: the link to " + tcp(sim) + " was given up\n")
            << sig;
        EXPECT_TRUE(fs::is_empty(shots));
    }
}

// Waits until the file holds `lines` whole lines, as a program writes them, and gives
// them; fewer when the program's time limit passes first.
std::vector<std::string> waitForLines(const fs::path& file, std::size_t lines)
{
    const auto limit = Clock::now() + std::chrono::seconds(vorn::test::kProgramTimeLimitSeconds);
    std::vector<std::string> got;
    for (;;) {
        got.clear();
        std::istringstream in(vorn::test::slurp(file));
        for (std::string line; std::getline(in, line) && !in.eof();)
            got.push_back(line);
        if (got.size() >= lines || Clock::now() > limit)
            return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ctrl+C ends a series, in a capture (its screen held back, unfinished) or in the wait
// for the next start: every file left is a whole screen of its own and printed, no temporary file
// stays, and the status tells an interrupted count from the planned end of --count 0.
TEST_F(CliTerminal, AnInterruptEndsASeriesWithOnlyWholeFiles)
{
    const struct {
        const char* name;
        const char* count;
        const char* interval;
        bool inCapture; // else in the wait between two captures
        int exit;
    } cases[] = {
        // In the wait: the second file is printed about a second before the third start.
        {"count 3, in the wait", "3", "1.5", false, 130},
        {"count 3, in a capture", "3", "0", true, 130},
        {"count 0, in the wait", "0", "1.5", false, 0},
        {"count 0, in a capture", "0", "0", true, 0},
    };
    const std::size_t query = vorn::instrument::kScreenQuery.size() + 2; // with its space and LF
    for (const auto& c : cases) {
        ScopeBehaviour held;
        held.holdLf = c.inCapture;
        ScopeSimulator sim(0, held);
        const fs::path shots = dir / "shots";
        fs::remove_all(shots);
        fs::create_directories(shots);
        StartedProgram p = start({"--tcp", tcp(sim), "--capture", "--count", c.count, "--interval", c.interval,
                                  "--name", "shot", "--dir", shots.string()},
                                 Stderr::Pipe);
        // The identity's answer (for the instrument's kind) ends; then two whole screens,
        // each its own file (a series never replaces its own), then the third under way or awaited.
        const std::size_t identity = std::string_view("*IDN? \n").size();
        if (c.inCapture) {
            ASSERT_TRUE(sim.waitReceived(identity)) << c.name;
            sim.releaseLf();
        }
        for (std::size_t n = 1; n <= 2 && c.inCapture; ++n) {
            ASSERT_TRUE(sim.waitReceived(identity + n * query)) << c.name;
            sim.releaseLf(); // this screen ends; the next one's LF is held back
        }
        const auto printed = waitForLines(dir / "out", 2);
        ASSERT_EQ(printed.size(), 2u) << c.name << "\n" << p.err();
        if (c.inCapture) {
            ASSERT_TRUE(sim.waitReceived(identity + 3 * query)) << c.name;
        }
        p.signal(SIGINT);
        EXPECT_EQ(p.finish(), c.exit) << c.name << "\n" << p.err();

        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(shots))
            files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        const std::vector<std::string> whole = {(shots / "shot-2.bmp").string(), (shots / "shot.bmp").string()};
        EXPECT_EQ(files, whole) << c.name << ": the whole first two screens only";
        EXPECT_EQ(printed, (std::vector<std::string>{whole[1], whole[0]})) << c.name;
        EXPECT_EQ(vorn::test::slurp(dir / "out"), whole[1] + "\n" + whole[0] + "\n") << c.name;
        for (const std::string& f : files)
            EXPECT_TRUE(vorn::test::slurp(f) == ScopeSimulator::screen()) << c.name << ": " << f;
        const std::string givenUp =
            "vorn-scpi: the capture failed: interrupted: the link to " + tcp(sim) + " was given up\n";
        EXPECT_EQ(p.err().ends_with(givenUp), c.inCapture) << c.name << "\n" << p.err();
    }
}

} // namespace

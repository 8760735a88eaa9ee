// Name patterns: the identity read from an "*IDN?" reply, the fields filled in, and a
// capture whose filled-in name cannot be a file name, against the simulated oscilloscope.
#include "core/capture.h"
#include "core/identity.h"
#include "core/namepattern.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vorn::files::expandPattern;
using vorn::instrument::Identity;
using vorn::instrument::parseIdentity;
using vorn::test::DiagCapture;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;

TEST(ParseIdentity, TakesTheFirstThreeFieldsTrimmedAndUnknownForTheRest)
{
    const struct {
        const char* reply;
        Identity id;
    } cases[] = {
        {"VORN,ScopeSim,SIM0001,1.0", {"VORN", "ScopeSim", "SIM0001"}},
        {"VORN,ScopeSim,SIM0001,1.0,extra", {"VORN", "ScopeSim", "SIM0001"}},
        {"VORN,ScopeSim,SIM0001", {"VORN", "ScopeSim", "SIM0001"}},
        {"VORN,ScopeSim", {"VORN", "ScopeSim", "unknown"}},
        {"VORN", {"VORN", "unknown", "unknown"}},
        {"", {"unknown", "unknown", "unknown"}},
        {",,,", {"unknown", "unknown", "unknown"}},
        {"VORN,,SIM0001,1.0", {"VORN", "unknown", "SIM0001"}},
        {"  Big Scopes Inc ,  DS 1054Z\t, 42 ,1.0\r", {"Big Scopes Inc", "DS 1054Z", "42"}},
        {" , ,   ,", {"unknown", "unknown", "unknown"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIdentity(c.reply), c.id) << c.reply;
}

std::tm at(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(ExpandPattern, FillsInTheFieldsAndKeepsEverythingElseAsTyped)
{
    const vorn::files::PatternFields fields{Identity{"VORN", "ScopeSim", "SIM0001"}, at(2026, 3, 4, 5, 6, 7), 12};
    const struct {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"scope1", "scope1"},
        {"", ""},
        {"{maker}", "VORN"},
        {"{model}", "ScopeSim"},
        {"{serial}", "SIM0001"},
        {"{date}", "2026-03-04"},
        {"{time}", "05-06-07"},
        {"{n}", "12"},
        {"{maker}_{model}_{serial}_{n}", "VORN_ScopeSim_SIM0001_12"},
        {"{date}T{time} #{n}{n}", "2026-03-04T05-06-07 #1212"},
        {"示波器-{model}", "示波器-ScopeSim"},
        {"{word}-{Model}-{ n}", "{word}-{Model}-{ n}"},
        {"{", "{"},
        {"}", "}"},
        {"{{n}}", "{12}"},
        {"a{maker", "a{maker"},
        {"{n}{", "12{"},
        {"}{n}{model", "}12{model"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandPattern(c.pattern, fields), c.name) << c.pattern;

    // No identity (none asked, or the query failed): every instrument field is unknown.
    EXPECT_EQ(expandPattern("{maker}-{model}-{serial}-{n}", {std::nullopt, at(2026, 3, 4, 5, 6, 7), 1}),
              "unknown-unknown-unknown-1");
    EXPECT_EQ(expandPattern("{n}", {std::nullopt, {}, 18446744073709551615u}), "18446744073709551615");
}

TEST(ExpandPattern, OnlyInstrumentFieldsNeedTheIdentity)
{
    for (const char* needs : {"{maker}", "x{model}y", "{serial}", "{n}-{maker}"})
        EXPECT_TRUE(vorn::files::needsIdentity(needs)) << needs;
    for (const char* not_ : {"", "scope", "{date}{time}{n}", "{Maker}", "{maker", "maker}", "{ serial}"})
        EXPECT_FALSE(vorn::files::needsIdentity(not_)) << not_;
}

// Refused before any capture only when the typed text alone breaks the file name rule.
TEST(ExpandPattern, APatternIsRefusedOnlyWhenNoFieldCanMakeItUsable)
{
    for (const char* bad :
         {"../{n}", "{model}/x", "a:{n}", "{n}.", "{maker} ", "CON", "CON.{n}", "lpt1.{date}", "tab\t{n}", "{n}|"})
        EXPECT_FALSE(vorn::files::patternCanBeUsable(bad)) << bad;
    for (const char* good : {"scope1", "{maker}", "AU{maker}", "COM{n}", "LPT{serial}", "CON{n}", "{model}.{n}",
                             "{date}_{time}", "{", "{word}"})
        EXPECT_TRUE(vorn::files::patternCanBeUsable(good)) << good;
}

class PatternCapture : public ::testing::Test {
protected:
    void connect()
    {
        client.reset(vorn::PORT::TCP, vorn::TcpEndpoints{vorn::test::loopbackAt(sim.port())});
        ASSERT_TRUE(client.open(0));
    }

    vorn::capture::Request request(std::string pattern) const
    {
        return {false, std::move(pattern), folder, [] { return at(2026, 3, 4, 5, 6, 7); }};
    }

    ScopeSimulator sim;
    vorn::Scpiclient client;
    vorn::test::TempDir tmp;
    fs::path folder = tmp.path();
};

// The identity asked of the instrument goes into the name; the clock is read once, for
// the fields and the stamp alike.
TEST_F(PatternCapture, TheInstrumentsIdentityNamesTheFile)
{
    connect();
    const auto asked = vorn::instrument::askIdentity(client);
    ASSERT_TRUE(asked.ok()) << static_cast<int>(asked.why);
    auto r = request("{maker}_{model}_{serial}_{n}_{date}_{time}");
    int reads = 0;
    r.clock = [&reads] {
        ++reads;
        return at(2026, 3, 4, 5, 6, 7);
    };
    r.identity = asked.value;
    r.number = 3;
    const auto shot = vorn::capture::takeScreenshot(client, r);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.value.file, folder / "VORN_ScopeSim_SIM0001_3_2026-03-04_05-06-07.bmp");
    EXPECT_TRUE(vorn::test::slurp(shot.value.file) == ScopeSimulator::screen());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(sim.received(), "*IDN? \n:display:data? \n");
}

TEST_F(PatternCapture, AnInstrumentThatGivesNoIdentityIsUnknown)
{
    ScopeBehaviour silent;
    silent.silent = true;
    sim.setBehaviour(silent);
    client.reset(std::make_unique<vorn::TCPPort>(vorn::TcpEndpoints{vorn::test::loopbackAt(sim.port())},
                                                 vorn::net::SocketWaits{5s, 300ms, 5s}));
    ASSERT_TRUE(client.open(0));
    DiagCapture cap;
    const auto asked = vorn::instrument::askIdentity(client);
    EXPECT_EQ(asked.why, vorn::Failure::NoReply);
    EXPECT_EQ(asked.value, Identity{});
    EXPECT_EQ(expandPattern("{maker}_{model}_{serial}", {asked.value, {}, 1}), "unknown_unknown_unknown");
    EXPECT_TRUE(cap.contains("the instrument gave no identity: maker, model and serial are unknown"));
}

// A filled-in name that cannot be a file name is a bad custom name: one line, then the
// time-stamped name, and it never replaces anything.
TEST_F(PatternCapture, AnIdentityThatMakesAnUnusableNameGivesTheTimeStampedName)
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
        auto r = request(c.pattern);
        r.identity = parseIdentity(c.idn);
        DiagCapture cap;
        const auto shot = vorn::capture::takeScreenshot(client, r);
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
TEST_F(PatternCapture, ASeriesKeepsEveryFileOfOneName)
{
    connect();
    std::vector<fs::path> files;
    for (const bool series : {false, false, true, true}) {
        auto r = request("scope");
        r.keepEarlier = series;
        files.push_back(vorn::capture::takeScreenshot(client, r).value.file);
    }
    EXPECT_EQ(files, (std::vector<fs::path>{folder / "scope.bmp", folder / "scope.bmp", folder / "scope-2.bmp",
                                            folder / "scope-3.bmp"}));
}

} // namespace

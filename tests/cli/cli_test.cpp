// vorn-scpi: its argument parsing, and the built program run against the simulated
// oscilloscope.

#include "cli/cli_args.h"
#include "core/failure_text.h"
#include "core/image/convert.h"
#include "core/instrument/kinds.h"
#include "support/hislip_server.h"
#include "support/pngtexts.h"
#include "support/program_run.h"
#include "support/qtpixels.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"
#include "support/tempdir.h"
#include "vorn/version.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vorn::cli::Options;
using vorn::cli::parseArgs;
using vorn::test::Outcome;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::slurp;

TEST(CliArgs, AcceptsTheDocumentedForms)
{
    auto p = parseArgs({"--tcp", "1.2.3.4", "*IDN?"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->tcp, (vorn::link::net::TcpEndpoint{{1, 2, 3, 4}, 5025}));
    EXPECT_EQ(p.options->command, "*IDN?");
    EXPECT_TRUE(p.options->args.empty());

    p = parseArgs({"--tcp", "1.2.3.4:80", "--debug", "--no-reply", "CMD", "A", "B"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->tcp->port, 80);
    EXPECT_TRUE(p.options->debug);
    EXPECT_TRUE(p.options->noReply);
    EXPECT_EQ(p.options->args, (std::vector<std::string>{"A", "B"}));

    // The window's grammar: leading zeros are decimal, digits of any script count.
    p = parseArgs({"--tcp", "010.0.0.1:065535", "X"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->tcp, (vorn::link::net::TcpEndpoint{{10, 0, 0, 1}, 65535}));
    p = parseArgs({"--tcp", "１２７.０.０.１:５０２５", "X"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->tcp, (vorn::link::net::TcpEndpoint{{127, 0, 0, 1}, 5025}));

    p = parseArgs({"--tcp", "1.2.3.4", "--capture"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->query, std::nullopt) << "the instrument's kind decides";
    p = parseArgs({"--tcp", "1.2.3.4", "--capture", "--query", ":DISP:DATA? ON,OFF,PNG"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->query, ":DISP:DATA? ON,OFF,PNG");

    p = parseArgs({"--usb", "2", "--block", "-", ":DISP:DATA?"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->usbIndex, 2);
    EXPECT_EQ(p.options->blockFile, "-");

    p = parseArgs({"--tcp", "1.2.3.4", "--capture", "--invert", "--name", "scope1", "--dir", "/tmp"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->mode, Options::Mode::Capture);
    EXPECT_TRUE(p.options->invert);
    EXPECT_EQ(p.options->captureName, "scope1");
    EXPECT_EQ(p.options->captureDir, "/tmp");
    EXPECT_EQ(p.options->format, vorn::capture::ImageFormat::Bmp);

    p = parseArgs({"--tcp", "1.2.3.4", "--capture", "--format", "png"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->format, vorn::capture::ImageFormat::Png);
    p = parseArgs({"--tcp", "1.2.3.4", "--format", "png", "--format", "bmp", "--capture"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->format, vorn::capture::ImageFormat::Bmp) << "the last one counts";

    p = parseArgs({"--usb", "0", "--capture"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->captureDir, ".");
    EXPECT_FALSE(p.options->captureName);
    EXPECT_FALSE(p.options->quiet);

    // --quiet goes with every mode that talks to an instrument.
    for (const auto& quiet : std::vector<std::vector<std::string>>{
             {"--tcp", "1.2.3.4", "--quiet", "--capture"},
             {"--quiet", "--usb", "0", "--block", "-", ":DISP:DATA?"},
             {"--tcp", "1.2.3.4", "--quiet", "*IDN?"},
         }) {
        p = parseArgs(quiet);
        ASSERT_TRUE(p.options) << ::testing::PrintToString(quiet) << p.error;
        EXPECT_TRUE(p.options->quiet) << ::testing::PrintToString(quiet);
    }

    p = parseArgs({"--list-usb"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->mode, Options::Mode::ListUsb);

    // A series: how many captures, and seconds from one start to the next.
    p = parseArgs({"--tcp", "1.2.3.4", "--capture"});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->count, 1);
    EXPECT_EQ(p.options->interval, std::chrono::milliseconds(0));
    const struct {
        const char* count;
        const char* interval;
        int n;
        std::chrono::milliseconds every;
    } series[] = {
        {"3", "0.2", 3, std::chrono::milliseconds(200)},     {"0", "2", 0, std::chrono::milliseconds(2000)},
        {"1", ".5", 1, std::chrono::milliseconds(500)},      {"07", "0", 7, std::chrono::milliseconds(0)},
        {"2", "1.2345", 2, std::chrono::milliseconds(1234)}, {"2", "3.", 2, std::chrono::milliseconds(3000)},
    };
    for (const auto& c : series) {
        p = parseArgs({"--tcp", "1.2.3.4", "--capture", "--count", c.count, "--interval", c.interval});
        ASSERT_TRUE(p.options) << c.count << " " << c.interval << ": " << p.error;
        EXPECT_EQ(p.options->count, c.n) << c.count;
        EXPECT_EQ(p.options->interval, c.every) << c.interval;
    }
}

// --tcp's HOST[:PORT]: the window's IPv4 grammar first, then [IPv6], then a host name that
// the link resolves when it opens.
// A resource string means exactly the link it names; --tcp HOST without a port means the
// instrument at that address, whichever of its links answers.
TEST(CliArgs, AResourceOrAHostWithoutAPortNameTheLink)
{
    auto p = parseArgs({"--resource", "tcpip0::10.0.0.9::inst1::instr", "--capture"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->resource,
              (vorn::link::Resource{vorn::link::Resource::Instr, {{10, 0, 0, 9}, 111}, "inst1"}));
    EXPECT_EQ(p.options->mode, Options::Mode::Capture);
    p = parseArgs({"--resource", "TCPIP::10.0.0.9::4000::SOCKET", "--block", "-", ":DISP:DATA?"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->resource->kind, vorn::link::Resource::Socket);
    EXPECT_EQ(p.options->resource->host.port, 4000);

    const struct {
        const char* tcp;
        bool portGiven;
    } hosts[] = {{"10.0.0.9", false}, {"10.0.0.9:5025", true}, {"scope-3.lab", false}, {"scope-3.lab:80", true},
                 {"[::1]", false},    {"[::1]:5025", true}};
    for (const auto& h : hosts) {
        p = parseArgs({"--tcp", h.tcp, "X"});
        ASSERT_TRUE(p.options) << h.tcp;
        EXPECT_EQ(p.options->tcpPortGiven, h.portGiven) << h.tcp;
    }

    // The reason why a string is no resource, in the usage line.
    p = parseArgs({"--resource", "TCPIP0::10.0.0.9::hislipX::INSTR", "X"});
    EXPECT_FALSE(p.options);
    EXPECT_NE(p.error.find("--resource TCPIP0::10.0.0.9::hislipX::INSTR: \"hislipX\" is no HiSLIP sub-address"),
              std::string::npos)
        << p.error;
    p = parseArgs({"--resource", "10.0.0.9", "X"});
    EXPECT_NE(p.error.find("TCPIP[board]::HOST[::LAN device name]::INSTR"), std::string::npos) << p.error;
}

// --tcp's HOST[:PORT]: the window's IPv4 grammar first, then [IPv6], then a host name that
// the link resolves when it opens.
TEST(CliArgs, TcpTakesAnAddressAHostNameOrABracketedIpv6Address)
{
    using vorn::link::net::TcpEndpoint;
    const struct {
        std::string text;
        std::optional<TcpEndpoint> endpoint;
    } cases[] = {
        {"1.2.3.4", TcpEndpoint{{1, 2, 3, 4}, 5025}},
        {"010.0.0.1:065535", TcpEndpoint{{10, 0, 0, 1}, 65535}},
        {"[::1]", TcpEndpoint{{}, 5025, "::1"}},
        {"[::1]:5025", TcpEndpoint{{}, 5025, "::1"}},
        {"[2001:db8::7]:80", TcpEndpoint{{}, 80, "2001:db8::7"}},
        {"localhost", TcpEndpoint{{}, 5025, "localhost"}},
        {"localhost:6000", TcpEndpoint{{}, 6000, "localhost"}},
        {"scope-3.lab", TcpEndpoint{{}, 5025, "scope-3.lab"}},
        {"scope-3.lab.:１２", TcpEndpoint{{}, 12, "scope-3.lab."}},
        {"", std::nullopt},
        {"[::1", std::nullopt},         // unclosed
        {"[::1]5025", std::nullopt},    // no colon before the port
        {"[]:5025", std::nullopt},      // nothing in the brackets
        {"[scope]:5025", std::nullopt}, // brackets hold an IPv6 address only
        {"[1.2.3.4]", std::nullopt},
        {"::1", std::nullopt}, // without brackets its last piece would read as the port
        {"fe80::1:5025", std::nullopt},
        {"host:99999", std::nullopt},
        {"host:", std::nullopt},
        {":5025", std::nullopt},
        {"scope 3", std::nullopt},
        {"scope\t3", std::nullopt},
        {"scope\u30003", std::nullopt}, // an ideographic space
        {"scope..lab", std::nullopt},
        {".lab", std::nullopt},
        // A number as the last label is no name; nor is it an address in the window's grammar.
        {"1.2.3", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"0x7f.1", std::nullopt},
        {"2130706433", std::nullopt},
    };
    for (const auto& c : cases) {
        // X serves as the command, so that a missing command cannot be the reason for a refusal.
        const auto p = parseArgs({"--tcp", c.text, "X"});
        // A refused text gives nullopt on the left, so this one comparison covers the accepted
        // rows and the refused ones.
        EXPECT_EQ(p.options ? p.options->tcp : std::nullopt, c.endpoint) << c.text;
        if (!c.endpoint) {
            // The reason has to be the one about the form of HOST[:PORT]; looking for a part of it
            // leaves the rest of the wording free to change.
            EXPECT_NE(p.error.find("an IPv6 address in brackets ([::1]:5025)"), std::string::npos) << c.text;
        }
    }
}

TEST(CliArgs, RefusesBadUsage)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--tcp", "1.2.3.4"}, // no command
        {"--tcp", "1.2.3.4:99999", "X"},
        {"--tcp", "1.2.3.256:80", "X"},
        {"--tcp", "1.2.3.4:+80", "X"},
        {"--tcp", "1.2.3.4:", "X"},
        {"--tcp", ":5025", "X"},
        {"--tcp"},
        {"--usb", "-1", "X"},
        {"--usb", "one", "X"},
        {"--tcp", "1.2.3.4", "--usb", "0", "X"},
        {"--tcp", "1.2.3.4", "--block", "f", "--no-reply", "X"},
        {"--block"},
        {"--bogus", "X"},
        {"--list-usb", "X"},
        {"--list-usb", "--tcp", "1.2.3.4"},
        {"--tcp", "1.2.3.4", "--capture", "X"}, // capture takes no command
        {"--tcp", "1.2.3.4", "--capture", "--block", "f"},
        {"--tcp", "1.2.3.4", "--invert", "X"}, // capture options without --capture
        {"--tcp", "1.2.3.4", "--capture", "--name", ""},
        {"--tcp", "1.2.3.4", "--format", "png", "X"}, // --format without --capture
        {"--tcp", "1.2.3.4", "--capture", "--format", "PNG"},
        {"--tcp", "1.2.3.4", "--capture", "--format", "jpg"},
        {"--tcp", "1.2.3.4", "--capture", "--format", ""},
        {"--tcp", "1.2.3.4", "--capture", "--format"},
        {"--capture"},
        {"--tcp", "1.2.3.4", "--quiet=yes", "X"}, // a switch takes no value
        {"--tcp", "1.2.3.4", "--capture", "--count", "-1"},
        {"--tcp", "1.2.3.4", "--capture", "--count", "three"},
        {"--tcp", "1.2.3.4", "--capture", "--count", "1.5"},
        {"--tcp", "1.2.3.4", "--capture", "--count", ""},
        {"--tcp", "1.2.3.4", "--capture", "--count"},
        {"--tcp", "1.2.3.4", "--capture", "--interval", "-0.2"},
        {"--tcp", "1.2.3.4", "--capture", "--interval", "abc"},
        {"--tcp", "1.2.3.4", "--capture", "--interval", "."},
        {"--tcp", "1.2.3.4", "--capture", "--interval", ""},
        {"--tcp", "1.2.3.4", "--capture", "--interval", "1e3"},
        {"--tcp", "1.2.3.4", "--capture", "--interval", "1.2.3"},
        {"--tcp", "1.2.3.4", "--capture", "--interval", "0,2"},
        {"--tcp", "1.2.3.4", "--count", "3", "X"}, // series options without --capture
        {"--tcp", "1.2.3.4", "--interval", "1", "X"},
        {"--list-usb", "--count", "2"},
        {"--tcp", "1.2.3.4", "--query", ":hcopy:data?", "X"}, // --query without --capture
        {"--tcp", "1.2.3.4", "--capture", "--query", ""},
        {"--tcp", "1.2.3.4", "--capture", "--query", "   "},
        {"--tcp", "1.2.3.4", "--capture", "--query", ":disp:data?\n*RST"}, // one line only
        {"--tcp", "1.2.3.4", "--capture", "--query", ":disp:data?\r"},
        {"--tcp", "1.2.3.4", "--capture", "--query", "\xff:disp:data?"},
        {"--tcp", "1.2.3.4", "--capture", "--query"},
        {"--resource"},
        {"--resource", "TCPIP0::1.2.3.4::INSTR"}, // no command
        {"--resource", "TCPIP0::1.2.3.4::INSTR", "--tcp", "1.2.3.4", "X"},
        {"--resource", "TCPIP0::1.2.3.4::INSTR", "--usb", "0", "X"},
        {"--resource", "TCPIP0::1.2.3.4::INSTR", "--list-usb"},
        {"--resource", "TCPIP0::1.2.3.4::INSTR", "--discover"},
    };
    for (const auto& argv : cases) {
        const auto p = parseArgs(argv);
        EXPECT_FALSE(p.options) << ::testing::PrintToString(argv);
        EXPECT_FALSE(p.error.empty());
    }
}

// Bytes in another encoding (GBK's 测试 here) are no name on Windows; they get their own reason.
TEST(CliArgs, ANameThatIsNotUtf8IsRefusedForThat)
{
    // B2 is a continuation byte in UTF-8 and cannot begin a character, so the name already fails
    // at its first byte. The escape \xd4 ends at the underscore, which is no hex digit.
    const auto p = parseArgs({"--tcp", "1.2.3.4", "--capture", "--name", "\xb2\xe2\xca\xd4_{n}"});
    EXPECT_FALSE(p.options);
    // Compared whole, because a refusal for another reason would leave options empty just the
    // same.
    EXPECT_EQ(p.error, "--name is not UTF-8 text");
}

class CliProgram : public ::testing::Test {
protected:
    // Runs vorn-scpi with shell-quoted arguments, standard output and error to files.
    Outcome run(const std::string& args) { return vorn::test::runProgram(VORN_SCPI_EXE, args, dir); }
    std::string tcp() const { return "--tcp 127.0.0.1:" + std::to_string(sim.port()); }
    // A command, --block and --capture (into NAME.bmp) over the link `res` names: each the
    // simulator's answer, whole.
    void expectEveryMode(const std::string& res, const std::string& name)
    {
        Outcome r = run(res + " '*IDN?'");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
        r = run(res + " --block - ':DISP:DATA?'");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(r.out == ScopeSimulator::screen());
        r = run(res + " --capture --name " + name + " --dir '" + dir.string() + "'");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(slurp(dir / (name + ".bmp")) == ScopeSimulator::screen());
    }

    // Has to stand before dir, whose initialiser calls tmp.path(): members are initialised in the
    // order of their declaration.
    vorn::test::TempDir tmp;
    fs::path dir = tmp.path();
    ScopeSimulator sim;
};

// The trace of --debug has to go to standard error, so that a script reading standard output gets
// the reply and nothing more.
TEST_F(CliProgram, PrintsTheTextReplyOnlyOnStandardOutput)
{
    const Outcome r = run(tcp() + " --debug '*IDN?'");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
    // The five characters of the query, the space that follows a command even without arguments,
    // and the newline: 5 + 1 + 1 = 7.
    EXPECT_NE(r.err.find("send cmd: True ,  7 bytes"), std::string::npos);
}

TEST_F(CliProgram, WritesTheBlockDataToAFileOrStandardOutput)
{
    Outcome r = run(tcp() + " --block '" + (dir / "shot.bmp").string() + "' ':DISP:DATA?'");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.out.empty());
    // Wrapped in EXPECT_TRUE, a mismatch prints one short line; EXPECT_EQ would print both images.
    EXPECT_TRUE(slurp(dir / "shot.bmp") == ScopeSimulator::screen());

    r = run(tcp() + " --block - ':display:data?'");
    EXPECT_EQ(r.exit, 0);
    // The bytes have to match from first to last, so neither the head of the block nor a closing
    // newline may reach standard output.
    EXPECT_TRUE(r.out == ScopeSimulator::screen());

    // The parent folder no/such does not exist and is not created. This fails at work, with status
    // 1, not as bad usage with status 2.
    r = run(tcp() + " --block '" + (dir / "no" / "such" / "dir").string() + "' ':DISP:DATA?'");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("cannot write the reply"), std::string::npos);
}

// Arguments are joined by commas and set one space behind the command: 11 characters of command, a
// space, "0.5,V" and the newline make the 18 bytes waited for below.
TEST_F(CliProgram, FramesArgumentsAndSkipsTheReplyWhenAsked)
{
    const Outcome r = run(tcp() + " --no-reply ':CHAN1:SCAL' 0.5 V");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.out.empty());
    // With no reply to wait for, the program may end before the simulator has read the command;
    // comparing at once could see only part of it.
    ASSERT_TRUE(sim.waitReceived(18));
    EXPECT_EQ(sim.received(), ":CHAN1:SCAL 0.5,V\n");
}

// The version is the project's, and the help names the port the link really defaults to.
TEST_F(CliProgram, VersionAndHelpTellTheTruth)
{
    Outcome r = run("--version");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, std::string("vorn-scpi ") + vorn::kVersion + "\n");
    r = run("--help");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("vorn-scpi talks to an oscilloscope of any maker")) << r.out;
    EXPECT_NE(r.out.find("\nusage: vorn-scpi --list-usb\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PORT defaults to 5025."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("130 interrupted"), std::string::npos) << r.out;
}

// The lines of a program's output.
std::vector<std::string> linesOf(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    // getline drops the newline and yields no extra piece after the last one: "a\nb\n" and "a\nb"
    // both give two lines, and empty output gives none. An empty line in the middle is kept.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A SOCKET resource is the raw socket at its port, in every mode; a string that is no
// resource is bad usage with its reason.
TEST_F(CliProgram, ASocketResourceWorksInEveryModeAndABadOneIsBadUsage)
{
    expectEveryMode("--resource TCPIP0::127.0.0.1::" + std::to_string(sim.port()) + "::SOCKET", "viares");

    const vorn::test::RefusingTcpPort refusing;
    Outcome r = run("--resource TCPIP0::127.0.0.1::" + std::to_string(refusing.port()) + "::SOCKET '*IDN?'");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(linesOf(r.err).front(), "vorn-scpi: cannot open the link: TCPIP0::127.0.0.1::"
                                          + std::to_string(refusing.port())
                                          + "::SOCKET refused the connection or cannot be reached: check the address,"
                                            " the port and that the instrument is on");

    r = run("--resource TCPIP0::127.0.0.1::99999::SOCKET '*IDN?'");
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(linesOf(r.err).front(),
              "vorn-scpi: --resource TCPIP0::127.0.0.1::99999::SOCKET: \"99999\" is no port from 0 to 65535");
}

// A HiSLIP resource goes through our HiSLIP link in every mode; each of its failures is exit
// status 1 and one line on standard error that says why.
TEST_F(CliProgram, AHislipResourceWorksInEveryModeAndEachFailureIsOneLine)
{
    vorn::test::HislipServer server;
    const std::string at = "TCPIP0::127.0.0.1::hislip0," + std::to_string(server.port()) + "::INSTR";
    const std::string res = "--resource TCPIP::127.0.0.1::hislip0," + std::to_string(server.port()) + "::INSTR";
    expectEveryMode(res, "hislip");
    EXPECT_EQ(sim.accepted(), 0u) << "not the raw socket";
    EXPECT_EQ(server.timesReceived(vorn::test::hislip::Initialize), 3u) << "a HiSLIP session each";

    const vorn::test::RefusingTcpPort refusing;
    const std::string none = "TCPIP0::127.0.0.1::hislip0," + std::to_string(refusing.port()) + "::INSTR";
    const auto with = [](void (*set)(vorn::test::HislipBehaviour&)) {
        vorn::test::HislipBehaviour b;
        set(b);
        return b;
    };
    const struct {
        vorn::test::HislipBehaviour behaviour;
        std::string args;
        std::string line; // how the line starts
        std::string says; // and what else it says
    } cases[] = {
        {{}, "--resource " + none + " '*IDN?'",
         "vorn-scpi: cannot open the link: " + none + " refused the connection or cannot be reached", ""},
        {with([](vorn::test::HislipBehaviour& b) { b.subAddress = "hislip2"; }), res + " '*IDN?'",
         "vorn-scpi: cannot open the link: " + at + " ", "the sub-address hislip0"},
        {with([](vorn::test::HislipBehaviour& b) { b.encryptionRequired = true; }), res + " --capture",
         "vorn-scpi: cannot open the link: " + at + " ", "TLS and SASL are not built"},
        {with([](vorn::test::HislipBehaviour& b) { b.queryError = 4; }), res + " '*IDN?'",
         "vorn-scpi: the command or its reply failed: ", "message too large (HiSLIP error 4)"},
        {with([](vorn::test::HislipBehaviour& b) { b.queryFatal = 1; }), res + " --block - ':DISP:DATA?'",
         "vorn-scpi: the command or its reply failed: ", "poorly formed message header (HiSLIP fatal error 1)"},
        {with([](vorn::test::HislipBehaviour& b) { b.closeAfter = 100'000; }), res + " --block - ':DISP:DATA?'",
         "vorn-scpi: the command or its reply failed: " + at + " closed the connection before the reply was complete",
         ""},
        {with([](vorn::test::HislipBehaviour& b) { b.silent = true; }), res + " '*IDN?'",
         "vorn-scpi: the command or its reply failed: no reply from " + at + " within 10 s", ""},
    };
    for (const auto& c : cases) {
        server.setBehaviour(c.behaviour);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, 1) << c.args;
        EXPECT_EQ(linesOf(r.err).size(), 1u) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.err.starts_with(c.line)) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

TEST_F(CliProgram, ExitStatusTellsFailureFromBadUsage)
{
    ScopeBehaviour malformed;
    malformed.reply = "X1\n";
    sim.setBehaviour(malformed);
    const vorn::test::RefusingTcpPort refusing;
    const int free = refusing.port();
    const struct {
        std::string args;
        int exit;
        std::string err;
    } cases[] = {
        {"--tcp 127.0.0.1:" + std::to_string(free) + " '*IDN?'", 1,
         "vorn-scpi: cannot open the link: 127.0.0.1:" + std::to_string(free) + " refused the connection"},
        {tcp() + " --block - ':DISP:DATA?'", 1,
         "vorn-scpi: the command or its reply failed: the reply is neither a block"},
        {"", 2, "vorn-scpi: give exactly one of --tcp, --usb and --resource\ntry vorn-scpi --help\n"},
        // The address is read once, by the window's grammar, with the other options.
        {"--tcp 1.2.3 '*IDN?'", 2,
         "vorn-scpi: --tcp needs HOST[:PORT]: an IPv4 address, a host name or an IPv6 address in brackets "
         "([::1]:5025), and a port from 0 to 65535\n"},
        {"--list-usb", 0, ""}, // no instrument here: an empty list, and no complaint
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args;
        if (c.err.empty())
            EXPECT_EQ(r.err, "") << c.args;
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        if (c.exit != 0) {
            EXPECT_TRUE(r.out.empty()) << c.args;
        }
    }
}

// A refused command line is its reason and where the help is, nothing more, on standard error;
// no link is tried.
TEST_F(CliProgram, BadUsageIsTheReasonAndAPointerToTheHelp)
{
    const struct {
        std::string args;
        std::string reason;
    } cases[] = {
        {"--bogus '*IDN?'", "unknown option --bogus"},
        {"--help --version", "unknown option --help"},
        {"--tcp 127.0.0.1:99999 '*IDN?'", "--tcp needs HOST[:PORT]: an IPv4 address, a host name or an IPv6 address in"
                                          " brackets ([::1]:5025), and a port from 0 to 65535"},
        {tcp() + " --count 2 '*IDN?'",
         "--invert, --name, --dir, --format, --query, --count and --interval go with --capture"},
        {"--resource TCPIP0::127.0.0.1::hislip0,99999::INSTR '*IDN?'",
         "--resource TCPIP0::127.0.0.1::hislip0,99999::INSTR: \"99999\" is no port from 0 to 65535"},
        // Refused after the options are read, by the capture itself.
        {tcp() + " --capture --name '../{n}'",
         "--name may not hold any of \\ / : * ? \" < > | or a control character, end in a dot or a space, or be a"
         " device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9)"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, 2) << c.args;
        EXPECT_EQ(r.err, "vorn-scpi: " + c.reason + "\ntry vorn-scpi --help\n") << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(sim.accepted(), 0u);
}

// A name with two addresses, the first refusing (nothing listens on 127.0.0.2): the look-up
// keeps every address and the connect goes on to the next. The name and the order come
// from a hosts file and a gai.conf of its own, mounted over the system's in a mount
// namespace of the program's own, which needs root (as CI runs).
TEST_F(CliProgram, ANameWhoseFirstAddressRefusesConnectsThroughTheNext)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace of its own needs root";
    if (!fs::exists("/etc/gai.conf"))
        GTEST_SKIP() << "no /etc/gai.conf to mount over";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the mount uses it. The line for gai.conf relies on the same.
    std::ofstream(dir / "hosts") << "127.0.0.2 vorn-scope\n127.0.0.1 vorn-scope\n";
    std::ofstream(dir / "gai.conf") << "precedence ::ffff:127.0.0.2/128 100\nprecedence ::/0 40\n"
                                       "precedence ::ffff:0:0/96 35\n";
    // The script stands in double quotes for sh -c and the paths inside it in single quotes, so
    // the paths must contain neither. The && chain keeps the program from running when a mount
    // failed, and exec puts it in the shell's place, so that its exit status is the one that comes
    // back.
    const std::string script = "mount --bind '" + (dir / "hosts").string() + "' /etc/hosts && mount --bind '"
                               + (dir / "gai.conf").string() + "' /etc/gai.conf && exec '" + VORN_SCPI_EXE
                               + "' --debug --tcp vorn-scope:" + std::to_string(sim.port()) + " '*IDN?'";
    const Outcome r = vorn::test::runProgram("unshare", "-m sh -c \"" + script + "\"", dir);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
    // The refused attempt went to the other address and does not count here.
    EXPECT_EQ(sim.accepted(), 1u);
}

// A failure is one line of vorn-scpi's own; the link's console lines come with --debug.
TEST_F(CliProgram, QuietByDefaultEveryLinkLineWithDebug)
{
    const vorn::test::RefusingTcpPort refusing;
    ScopeBehaviour malformed;
    malformed.reply = "XYZ\n";
    // linkLines are pieces of the link's console output that must be absent from the plain run and
    // present in the one with --debug; malformed chooses how the simulator answers that row.
    const struct {
        std::string args;
        std::vector<std::string> linkLines;
        bool malformed;
    } cases[] = {
        {"--tcp 127.0.0.1:" + std::to_string(refusing.port()) + " '*IDN?'",
         {"cannot open  127.0.0.1 : " + std::to_string(refusing.port())}, false},
        {tcp() + " --block - ':DISP:DATA?'", {"had error in get bin head"}, true},
        {tcp() + " '*IDN?'", {"send cmd: True", "recv data: True"}, false},
    };
    for (const auto& c : cases) {
        // Set for each row, as the simulator keeps its last behaviour: the third row needs the
        // good reply back after the malformed one of the second.
        sim.setBehaviour(c.malformed ? malformed : ScopeBehaviour{});
        // The same command twice, with --debug as the sole difference, so that any change in the
        // exit status would come from the option.
        const Outcome quiet = run(c.args);
        const Outcome debug = run("--debug " + c.args);
        EXPECT_EQ(debug.exit, quiet.exit) << c.args;
        const auto quietLines = linesOf(quiet.err);
        // One line for a failure, none for a success.
        EXPECT_LE(quietLines.size(), 1u) << c.args << "\n" << quiet.err;
        for (const std::string& l : c.linkLines) {
            EXPECT_EQ(quiet.err.find(l), std::string::npos) << c.args << "\n" << quiet.err;
            EXPECT_NE(debug.err.find(l), std::string::npos) << c.args << "\n" << debug.err;
        }
        // The link's lines come before the failure line and must leave it unchanged, byte for
        // byte, at the end. A silent run is left out, as any text ends with an empty one.
        if (!quietLines.empty()) {
            EXPECT_TRUE(debug.err.ends_with(quiet.err)) << "the same last word\n" << debug.err;
        }
    }
}

TEST_F(CliProgram, CaptureSavesUnderTheWindowsNamingRuleAndPrintsThePath)
{
    Outcome r = run(tcp() + " --capture --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    // The path is printed with a newline behind it, which is cut off here.
    const fs::path saved = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(saved.parent_path(), dir);
    // The whole file name has to match, so a numbering suffix such as -2 would fail; the folder is
    // fresh, and no earlier file can take the name.
    EXPECT_TRUE(std::regex_match(saved.filename().string(), std::regex(R"(VORN-\d{4}(-\d\d){5}\.bmp)"))) << saved;
    EXPECT_TRUE(slurp(saved) == ScopeSimulator::screen());

    r = run(tcp() + " --capture --invert --name scope1 --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "scope1.bmp").string() + "\n");
    const std::string inverted = slurp(dir / "scope1.bmp");
    const std::string& screen = ScopeSimulator::screen();
    ASSERT_EQ(inverted.size(), screen.size());
    // Bytes 0 to 64 must stay as they were. Byte 65 and the last byte are then sampled for the
    // inversion, which turns a value into 255 minus itself: 10 becomes 245.
    EXPECT_EQ(inverted.substr(0, 65), screen.substr(0, 65));
    // Without the casts a signed char of FF would count as -1, and 255 - (-1) gives 256 instead of
    // 0.
    EXPECT_EQ(static_cast<unsigned char>(inverted[65]), 255 - static_cast<unsigned char>(screen[65]));
    EXPECT_EQ(static_cast<unsigned char>(inverted.back()), 255 - static_cast<unsigned char>(screen.back()));
}

TEST_F(CliProgram, CaptureAsPngPrintsAPngPathWithTheScreensPixels)
{
    // Both passes save into the same folder and may fall within one second. The second file then
    // gets the suffix -2, which the pattern below allows for.
    for (const bool invert : {false, true}) {
        const Outcome r =
            run(tcp() + " --capture --format png" + (invert ? " --invert" : "") + " --dir '" + dir.string() + "'");
        ASSERT_EQ(r.exit, 0) << r.err;
        const fs::path saved = r.out.substr(0, r.out.size() - 1);
        EXPECT_EQ(saved.parent_path(), dir);
        EXPECT_TRUE(std::regex_match(saved.filename().string(), std::regex(R"(VORN-\d{4}(-\d\d){5}(-2)?\.png)")))
            << saved;
        const std::string& screen = ScopeSimulator::screen();
        // Compared as decoded pixels, because the bytes of a PNG depend on how it was compressed
        // and would say little about the picture.
        EXPECT_EQ(vorn::test::qtPixels(slurp(saved)),
                  vorn::test::qtPixels(invert ? vorn::image::invertColors(screen) : screen))
            << invert;
    }
    // The format is case-sensitive, so PNG is refused although png is taken. The pair of single
    // quotes reaches the program as an empty argument once the shell has removed them.
    for (const char* format : {"gif", "PNG", "''"}) {
        const Outcome r = run(tcp() + " --capture --format " + format + " --dir '" + dir.string() + "'");
        EXPECT_EQ(r.exit, 2) << format;
        EXPECT_NE(r.err.find("--format needs png or bmp"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << format;
    }
}

// Another instrument's screen query; what its reply is decides the file, and a PNG written
// tells who took it, when, and with what.
TEST_F(CliProgram, AnyScreenQueryAndTheReplyDecidesTheFile)
{
    const std::string& bmp = ScopeSimulator::screen();
    const struct {
        std::string options;
        std::string body; // the screen block instead of the simulator's own
        const char* extension;
        std::string file; // the bytes saved; empty: a PNG of these pixels
        const char* line; // on standard error; empty: none
    } cases[] = {
        {"--query ':display:data? png'", "", ".png", "", ""},
        {"--query ':display:data? png' --invert", "", ".png", "", ""},
        {"--format png", "", ".png", "", ""},
        {"--query ':DISP:DATA? JPEG'", "", ".jpg", vorn::test::scopeScreenJpeg(), ""},
        {"--query ':DISP:DATA? JPEG' --invert", "", ".jpg", vorn::test::scopeScreenJpeg(),
         "cannot invert a JPEG screen: saved as it came"},
        {"", "#ERR -113", ".bin", "#ERR -113", "the screen is not a BMP, PNG or JPEG image: saved as it came, as .bin"},
    };
    for (const auto& c : cases) {
        ScopeBehaviour b;
        if (!c.body.empty())
            b.screenBody = c.body;
        sim.setBehaviour(b);
        const Outcome r = run(tcp() + " --capture " + c.options + " --dir '" + dir.string() + "'");
        ASSERT_EQ(r.exit, 0) << c.options << "\n" << r.err;
        EXPECT_EQ(r.err, *c.line ? std::string(c.line) + "\n" : std::string()) << c.options;
        const fs::path saved = r.out.substr(0, r.out.size() - 1);
        EXPECT_EQ(saved.extension(), c.extension) << c.options;
        const std::string file = slurp(saved);
        if (!c.file.empty()) {
            EXPECT_TRUE(file == c.file) << c.options;
            continue;
        }
        const bool invert = c.options.find("--invert") != std::string::npos;
        QImage pixels = vorn::test::qtPixels(bmp);
        if (invert)
            pixels.invertPixels();
        EXPECT_EQ(vorn::test::qtPixels(file), pixels) << c.options;
        const auto texts = vorn::test::pngTexts(file);
        EXPECT_EQ(texts.at("Source"), ScopeSimulator::identityLine()) << c.options;
        EXPECT_EQ(texts.at("Software"), std::string("vorn-scpi ") + vorn::kVersion) << c.options;
        EXPECT_TRUE(std::regex_match(texts.at("Creation Time"), std::regex(R"(\d{4}(-\d\d){2}T\d\d(:\d\d){2}[+-]\d\d:\d\d)")))
            << texts.at("Creation Time");
    }
    EXPECT_EQ(sim.timesReceived(":display:data? png \n"), 2u) << "the query as given, in one line";
    EXPECT_EQ(sim.timesReceived(":DISP:DATA? JPEG \n"), 2u);
    EXPECT_EQ(sim.timesReceived("*IDN?"), 4u) << "once a link: for each PNG, and for the kind where no query is given";

    const Outcome r = run(tcp() + " --capture --query ''");
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("--query needs the instrument's screen query, one line of text"), std::string::npos) << r.err;
}

TEST_F(CliProgram, CaptureFailuresSaveNothing)
{
    // A folder of its own, because run() leaves out and err in dir and the check for emptiness at
    // the end could then not hold.
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    const std::string to = " --dir '" + shots.string() + "'";

    ScopeBehaviour empty;
    // Set but empty, which differs from not set: the instrument answers, but with no image, and
    // that must not become an empty file.
    empty.screenBody = std::string();
    sim.setBehaviour(empty);
    Outcome r = run(tcp() + " --capture" + to);
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("the capture failed"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    // Back to the default, so that the failures below come from the name and the folder and not
    // from the reply.
    sim.setBehaviour({});
    r = run(tcp() + " --capture --name ../escape" + to);
    EXPECT_EQ(r.exit, 2);
    // A missing folder is not created; it is found out when saving, hence status 1, where the name
    // above was refused as usage.
    r = run(tcp() + " --capture --dir '" + (dir / "missing").string() + "'");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("cannot save"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(shots));
    // Where the refused name would have led: shots/../escape.bmp is escape.bmp in dir.
    EXPECT_FALSE(fs::exists(dir / "escape.bmp"));
}

TEST_F(CliProgram, RepeatedCapturesEachKeepTheirFileAndACustomNameIsReplaced)
{
    const std::string to = " --dir '" + dir.string() + "'";
    // A set, so that a path printed twice would show as fewer than six entries.
    std::set<std::string> printed;
    for (int i = 0; i < 6; ++i) {
        const Outcome r = run(tcp() + " --capture" + to);
        ASSERT_EQ(r.exit, 0) << r.err;
        printed.insert(r.out.substr(0, r.out.size() - 1));
    }
    ASSERT_EQ(printed.size(), 6u) << "every run names its own file";
    for (const auto& p : printed) {
        // Six runs within one second give the bare name and the suffixes -2 to -6. Runs spread
        // over several seconds use fewer suffixes or none, so the suffix is optional here and the
        // differing names are checked by the set above.
        EXPECT_TRUE(
            std::regex_match(fs::path(p).filename().string(), std::regex(R"(VORN-\d{4}(-\d\d){5}(-[2-6])?\.bmp)")))
            << p;
        EXPECT_TRUE(slurp(p) == ScopeSimulator::screen()) << p;
    }

    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(run(tcp() + " --capture --name scope1" + to).exit, 0);
    // Counts whatever is in the folder, so a temporary file left behind by a save would also break
    // the sum of 6 + 1 + 2 = 9.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 6u + 1u + 2u) << "six screenshots, scope1.bmp once, and the out and err files";
}

TEST_F(CliProgram, NamesWindowsCannotHoldAreBadUsage)
{
    // A device name is refused in either case and also with an extension, and a closing dot or
    // space is refused with the same message. CONFIG, tried after the loop, merely begins like CON
    // and is accepted.
    for (const char* name : {"CON", "nul", "com1.txt", "LPT9", "dot.", "space "}) {
        const Outcome r = run(tcp() + " --capture --name '" + name + "' --dir '" + dir.string() + "'");
        EXPECT_EQ(r.exit, 2) << name;
        EXPECT_NE(r.err.find("device name of Windows"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run(tcp() + " --capture --name CONFIG --dir '" + dir.string() + "'").exit, 0);
    EXPECT_TRUE(fs::exists(dir / "CONFIG.bmp"));
}

// A folder and a pattern in Chinese: saved under those names, the path printed as it is.
TEST_F(CliProgram, ChineseFolderAndNameAreKeptFromTheCommandLineToTheFile)
{
    fs::create_directory(dir / "截图");
    // The first capture puts 1 in place of {n}, which gives the file name expected below.
    const Outcome r = run(tcp() + " --capture --dir '" + (dir / "截图").string() + "' --name '示波器_{n}'");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "截图" / "示波器_1.bmp").string() + "\n");
    EXPECT_TRUE(slurp(dir / "截图" / "示波器_1.bmp") == ScopeSimulator::screen());
}

TEST_F(CliProgram, AddressesWithLeadingZerosConnect)
{
    for (const char* host : {"127.000.000.001", "0127.0.0.01"}) {
        // The port gets a leading zero as well. Read as octal these numbers would be others: 0127
        // would be 87, and a port 040000 would be 16384.
        const Outcome r = run(std::string("--tcp ") + host + ":0" + std::to_string(sim.port()) + " '*IDN?'");
        EXPECT_EQ(r.exit, 0) << host << "\n" << r.err;
        EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n") << host;
    }
}

// A host name and the IPv6 loopback reach the simulator, which listens on both families.
TEST_F(CliProgram, HostNamesAndBracketedIpv6AddressesConnect)
{
    const std::string port = std::to_string(sim.port());
    Outcome r = run("--tcp localhost:" + port + " '*IDN?'");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
    // The skip returns from the test at this point. The checks through localhost have already run
    // and still count; only the IPv6 part is left out.
    if (!sim.listensOnIpv6())
        GTEST_SKIP() << "this system has no ::1, so the simulator listens on 127.0.0.1 alone";
    // The single quotes keep the shell from taking the brackets as a file pattern.
    r = run("--tcp '[::1]:" + port + "' '*IDN?'");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
    r = run("--tcp '[::1]:" + port + "' --capture --name v6 --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "v6.bmp").string() + "\n");
    EXPECT_TRUE(slurp(dir / "v6.bmp") == ScopeSimulator::screen());
}

// A failure is one plain line on standard error that says why, through the built program.
TEST_F(CliProgram, AFailureLineSaysWhy)
{
    const vorn::test::RefusingTcpPort refusing;
    const int free = refusing.port();
    const std::string at = "127.0.0.1:" + std::to_string(sim.port());
    const std::string missing = (dir / "missing").string();
    ScopeBehaviour notBlock;
    notBlock.reply = "ERR -113\n";
    ScopeBehaviour cut;
    cut.closeAfter = 1000;
    ScopeBehaviour empty;
    empty.screenBody = std::string();
    ScopeBehaviour silent;
    silent.silent = true;
    const struct {
        ScopeBehaviour behaviour;
        std::string args;
        std::string line;
    } cases[] = {
        {{},
         "--tcp 127.0.0.1:" + std::to_string(free) + " '*IDN?'",
         "vorn-scpi: cannot open the link: 127.0.0.1:" + std::to_string(free)
             + " refused the connection or cannot be reached: check the address, the port and that the instrument is "
               "on"},
        {notBlock, tcp() + " --block - ':DISP:DATA?'",
         "vorn-scpi: the command or its reply failed: the reply is neither a block nor an image (starts with 'E')"},
        {cut, tcp() + " --block - ':DISP:DATA?'",
         "vorn-scpi: the command or its reply failed: " + at + " closed the connection before the reply was complete"},
        {empty, tcp() + " --capture --dir '" + dir.string() + "'",
         "vorn-scpi: the capture failed: " + at + " sent an empty screen"},
        {{},
         tcp() + " --capture --dir '" + missing + "'",
         "vorn-scpi: cannot save the screenshot in " + missing + ": the file could not be written: check that "
             + missing + " exists, is a folder, and that the disk has room"},
        {{},
         "--usb 9 '*IDN?'",
         "vorn-scpi: cannot open the link: no instrument at USB index 9: see vorn-scpi --list-usb"},
        {silent, tcp() + " '*IDN?'",
         "vorn-scpi: the command or its reply failed: no reply from " + at + " within 10 s"},
        // Not the connect limit's line: no address was there to try.
        {{},
         "--tcp no-such-scope.invalid '*IDN?'",
         "vorn-scpi: cannot open the link: the name no-such-scope.invalid was not found: check the name and the "
         "network"},
        {{},
         "--tcp localhost:" + std::to_string(free) + " --capture",
         "vorn-scpi: cannot open the link: localhost:" + std::to_string(free)
             + " refused the connection or cannot be reached: check the address, the port and that the instrument is "
               "on"},
    };
    for (const auto& c : cases) {
        sim.setBehaviour(c.behaviour);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, 1) << c.args;
        EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

// The files of a folder (not the program's out and err), by name.
std::vector<std::string> shotsIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "out" && e.path().filename() != "err")
            names.push_back(e.path().filename().string());
    // directory_iterator promises no order. Sorting is by bytes, and '-' (2D) comes before '.'
    // (2E), so scope-2.bmp stands ahead of scope.bmp in the lists that callers compare with.
    std::sort(names.begin(), names.end());
    return names;
}

// The identity is asked once for the whole series.
TEST_F(CliProgram, APatternNamesEachFileOfASeriesAndAsksTheIdentityOnce)
{
    const std::string to = " --dir '" + dir.string() + "'";
    Outcome r = run(tcp() + " --capture --count 3 --name '{maker}_{model}_{serial}_{n}'" + to);
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> names = {"VORN_ScopeSim_SIM0001_1.bmp", "VORN_ScopeSim_SIM0001_2.bmp",
                                            "VORN_ScopeSim_SIM0001_3.bmp"};
    EXPECT_EQ(shotsIn(dir), names);
    std::vector<std::string> printed;
    for (const auto& name : names)
        printed.push_back((dir / name).string());
    EXPECT_EQ(linesOf(r.out), printed);
    for (const auto& p : printed)
        EXPECT_TRUE(slurp(p) == ScopeSimulator::screen()) << p;
    EXPECT_EQ(sim.timesReceived("*IDN?"), 1u) << sim.received();
    EXPECT_EQ(sim.accepted(), 1u) << "one link for the series";

    r = run(tcp() + " --capture --count 2 --name 'shot_{n}_{date}'" + to);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(linesOf(r.out).size(), 2u);
    EXPECT_EQ(sim.timesReceived("*IDN?"), 2u) << "once more, on the new link, for the instrument's kind";

    // Filled in, a name can still be one Windows cannot hold: the time-stamped name, as in
    // the window.
    r = run(tcp() + " --capture --name 'COM{n}'" + to);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("invalid file name COM1 - using the time-stamped name"), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_match(fs::path(linesOf(r.out).at(0)).filename().string(),
                                 std::regex(R"(VORN-\d{4}(-\d\d){5}\.bmp)")))
        << r.out;
}

// Text around the fields that no value can make a file name is refused before any link.
TEST_F(CliProgram, APatternNoFieldCanMendIsBadUsage)
{
    // The fault lies in the fixed text of each pattern: a slash, a colon, a dot at the end, or a
    // device name before the first dot. No value of a field could change that.
    for (const char* pattern : {"../{n}", "{model}/x", "{serial}:", "{n}.", "CON.{date}"}) {
        const Outcome r = run(tcp() + " --capture --name '" + pattern + "' --dir '" + dir.string() + "'");
        EXPECT_EQ(r.exit, 2) << pattern;
        EXPECT_NE(r.err.find("device name of Windows"), std::string::npos) << r.err;
    }
    // Checked once after the five runs: a single connection from any of them would show.
    EXPECT_EQ(sim.accepted(), 0u);
    EXPECT_TRUE(shotsIn(dir).empty());
}

// Starts at least --interval apart, and a custom name without {n} numbered rather than
// replaced.
TEST_F(CliProgram, ASeriesKeepsItsPaceAndEveryFile)
{
    const Outcome r = run(tcp() + " --capture --count 3 --interval 0.2 --name scope --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(shotsIn(dir), (std::vector<std::string>{"scope-2.bmp", "scope-3.bmp", "scope.bmp"}));
    // Standard output keeps the order of saving, unlike the sorted list from shotsIn just above.
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{(dir / "scope.bmp").string(), (dir / "scope-2.bmp").string(),
                                                        (dir / "scope-3.bmp").string()}));
    const auto starts = sim.screenQueries();
    ASSERT_EQ(starts.size(), 3u);
    // The simulator reads each query a moment after it was sent; that moment may differ
    // from one query to the next by a few milliseconds.
    constexpr auto kReadJitter = std::chrono::milliseconds(50);
    // The least gap accepted is 200 - 50 = 150 ms. There is no upper bound, since a slow machine
    // may stretch the gaps without breaking the promise.
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(200) - kReadJitter) << i;
}

// --interval runs from one start to the next, not from the end of a capture: with screens
// of about 0.6 s and an interval of 0.8 s the starts are 0.8 s apart, where waiting after
// each end would make them 1.4 s.
TEST_F(CliProgram, ASeriesStartsEachIntervalNotEachIntervalAfterAnEnd)
{
    // Chunks of 1 << 20 = 1048576 bytes with 100 ms of pause: about six of them make the 0.6 s
    // named above. A smaller screen would take less time and bring the two ways of waiting closer
    // together, until the upper bound below no longer told them apart.
    ScopeBehaviour slow;
    slow.chunkSize = 1 << 20;
    slow.pause = std::chrono::milliseconds(100);
    sim.setBehaviour(slow);
    const Outcome r = run(tcp() + " --capture --count 3 --interval 0.8 --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto starts = sim.screenQueries();
    ASSERT_EQ(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        // The bounds enclose the 800 ms asked for: 750 leaves 50 ms for the moment of reading, and
        // 1250 stays clear of the 1400 ms that waiting after each end would give.
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(750)) << i;
        EXPECT_LT(starts[i] - starts[i - 1], std::chrono::milliseconds(1250)) << i;
    }
}

// The second screen is cut off: reported, the link opened again, the third one saved.
TEST_F(CliProgram, AFailureMidSeriesIsReportedAndTheSeriesGoesOn)
{
    // closeOnScreen limits the cut to the second screen; with closeAfter alone, as in
    // AFailureLineSaysWhy, the very first one is cut.
    ScopeBehaviour cutSecond;
    cutSecond.closeAfter = 1000;
    cutSecond.closeOnScreen = 2;
    sim.setBehaviour(cutSecond);
    const Outcome r = run(tcp() + " --capture --count 3 --name 'shot{n}' --dir '" + dir.string() + "'");
    // One failed capture is enough for status 1, although the other two were saved and their paths
    // printed.
    EXPECT_EQ(r.exit, 1) << r.err;
    // The failed capture uses up its number, so the gap between shot1 and shot3 tells which one is
    // missing.
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{(dir / "shot1.bmp").string(), (dir / "shot3.bmp").string()}));
    EXPECT_EQ(shotsIn(dir), (std::vector<std::string>{"shot1.bmp", "shot3.bmp"}));
    EXPECT_NE(r.err.find("vorn-scpi: the capture failed: 127.0.0.1:" + std::to_string(sim.port())
                         + " closed the connection before the reply was complete\n"),
              std::string::npos)
        << r.err;
    // The first connection carries screens 1 and 2, the second carries screen 3.
    EXPECT_EQ(sim.accepted(), 2u) << "opened again after the failure closed it";
    // The whole screen again, with nothing left over from the reply that was cut.
    EXPECT_TRUE(slurp(dir / "shot3.bmp") == ScopeSimulator::screen());
}

} // namespace

namespace {

// --kinds: the table in effect in the file's own format, each row after where it came
// from; the user's file beside the window's serial.ini (here its configuration folder).
TEST_F(CliProgram, KindsPrintsTheTableInEffectAndWhereEachRowCameFrom)
{
    const fs::path config = dir / "config";
    const std::string withConfig = "XDG_CONFIG_HOME='" + config.string() + "' '" + VORN_SCPI_EXE + "' --kinds";
    Outcome r = vorn::test::runProgram("env", withConfig, dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_NE(r.out.find("kinds.ini (not there)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# built in\n[Siglent]\nmaker = Siglent*\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n[Any other]\nmaker = *\nmodel = *\nquery = :display:data?\n")) << r.out;
    EXPECT_EQ(vorn::instrument::parseKinds(r.out, vorn::instrument::kBuiltIn).kinds, vorn::instrument::builtInKinds())
        << "what it prints is a file of the same kinds";

    const fs::path file = config / "VORN" / "vorn-screenshot" / "kinds.ini";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Siglent]\nmaker = Siglent*\nmodel = SDS*\nquery = SCDP\nsetup = *CLS\nspeed = 9\n";
    r = vorn::test::runProgram("env", withConfig, dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("the user's file: " + file.string() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# " + file.string() + ":1\n[Siglent]\nmaker = Siglent*\nmodel = SDS*\nsetup = *CLS\nquery = SCDP\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, file.string() + ":6: unknown key \"speed\"\n");
    EXPECT_EQ(run("--kinds --list-usb").exit, 2);
}

// A capture of a known kind needs no query: the kind's steps go out, the console names them.
TEST_F(CliProgram, ACaptureOfAKnownKindNeedsNoQuery)
{
    using vorn::test::SimKind;
    for (const SimKind kind : {SimKind::InfiniiVision, SimKind::HcopySdump, SimKind::RsHmo, SimKind::RsFile,
                               SimKind::Siglent, SimKind::TekHardcopy, SimKind::TekFile}) {
        auto instrument = std::make_shared<vorn::test::KindInstrument>(kind);
        ScopeBehaviour b;
        b.kind = instrument;
        b.chunkSize = 4099;
        ScopeSimulator scope(0, b);
        const Outcome r = run("--tcp 127.0.0.1:" + std::to_string(scope.port()) + " --capture --dir '" + dir.string() + "'");
        ASSERT_EQ(r.exit, 0) << r.err;
        const fs::path saved = r.out.substr(0, r.out.size() - 1);
        EXPECT_EQ(saved.extension(), instrument->extension());
        EXPECT_NE(r.err.find(kind == SimKind::Siglent
                                 ? "the instrument is of the kind \"Siglent\" (built in): the screen is asked with SCDP\n"
                                 : "the instrument is of the kind \""),
                  std::string::npos)
            << r.err;
        if (kind == vorn::test::SimKind::Siglent) {
            EXPECT_TRUE(slurp(saved) == instrument->image());
        }
        EXPECT_TRUE(instrument->holdsNoFileSoon());
    }
}

} // namespace

// The captures of one link: the identity asked once when a pattern needs it, the link
// opened again when it is closed, {n} counted, against the simulated oscilloscope.
#include "core/capture/session.h"
#include "core/link/tcp/tcpport.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace capture = vorn::capture;
namespace fs = std::filesystem;

using vorn::Failure;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;

class SessionTest : public ::testing::Test {
protected:
    static vorn::link::Link linkAt(std::uint16_t port, std::chrono::milliseconds idle = 5s)
    {
        return vorn::link::TcpLink{vorn::test::loopbackAt(port), {5s, idle, 5s}};
    }
    // A new link: a session of its own.
    void linkTo(std::uint16_t port, std::chrono::milliseconds idle = 5s) { session.emplace(client, linkAt(port, idle)); }

    capture::Request request(std::optional<std::string> name) const
    {
        capture::Request r{false, std::move(name), tmp.path()};
        r.keepEarlier = true;
        return r;
    }

    // The names of the files the captures saved, in order.
    std::vector<std::string> take(int count, const std::optional<std::string>& name)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            const auto shot = session->next(request(name));
            names.push_back(shot ? shot.value.file.filename().string() : "failed");
        }
        return names;
    }

    ScopeSimulator sim;
    vorn::link::Scpiclient client;
    vorn::test::TempDir tmp;
    std::optional<capture::Session> session{std::in_place, client, linkAt(sim.port())};
};

TEST_F(SessionTest, APatternWithInstrumentFieldsAsksTheIdentityOnceAndCountsTheCaptures)
{
    EXPECT_EQ(take(3, "{model}_{serial}_{n}"),
              (std::vector<std::string>{"ScopeSim_SIM0001_1.bmp", "ScopeSim_SIM0001_2.bmp", "ScopeSim_SIM0001_3.bmp"}));
    EXPECT_EQ(sim.received(), "*IDN? \n:display:data? \n:display:data? \n:display:data? \n");
    EXPECT_EQ(sim.accepted(), 1u) << "the closed link was opened once, before the first capture";
}

// The query of the user's own is sent whatever the instrument's kind: nothing else is asked.
TEST_F(SessionTest, AQueryOfTheUsersOwnAsksNoIdentityWithoutAPatternThatNeedsIt)
{
    for (const std::optional<std::string>& name : {std::optional<std::string>{}, std::optional<std::string>{"run_{n}"}}) {
        capture::Request r = request(name);
        r.query = ":DISP:DATA?";
        EXPECT_TRUE(session->next(r)) << name.value_or("(time-stamped)");
        EXPECT_EQ(sim.timesReceived("*IDN?"), 0u) << name.value_or("(time-stamped)");
    }
    EXPECT_EQ(take(1, "run_{n}"), std::vector<std::string>{"run_3.bmp"});
    EXPECT_EQ(sim.timesReceived("*IDN?"), 1u) << "without one, the kind needs it";
}

TEST_F(SessionTest, ANewLinkAsksTheIdentityAgainAndCountsFromOne)
{
    take(2, "{serial}_{n}");
    linkTo(sim.port());
    EXPECT_EQ(take(1, "{serial}-{n}"), std::vector<std::string>{"SIM0001-1.bmp"});
    EXPECT_EQ(sim.timesReceived("*IDN?"), 2u);
}

// The link is closed after *IDN? goes unanswered: it is opened again, and the screen comes.
TEST_F(SessionTest, AnInstrumentWithoutAnIdentityIsUnknownAndItsLinkOpensAgain)
{
    ScopeBehaviour nameless;
    nameless.nameless = true;
    nameless.screenBody = "BM, a small screen"; // its reads stay well inside the short wait below
    sim.setBehaviour(nameless);
    linkTo(sim.port(), 300ms);
    EXPECT_EQ(take(2, "{maker}_{n}"), (std::vector<std::string>{"unknown_1.bmp", "unknown_2.bmp"}));
    EXPECT_EQ(sim.timesReceived("*IDN?"), 1u);
    EXPECT_EQ(sim.accepted(), 2u);
}

// A link that cannot be opened is told apart from a failed capture, and still takes its
// number: the next capture, once the instrument is back at its address, is the second.
TEST_F(SessionTest, ALinkThatDoesNotOpenCountsAndIsToldApart)
{
    std::uint16_t port = 0;
    {
        ScopeSimulator gone;
        port = gone.port();
    }
    linkTo(port);
    auto shot = session->next(request("s_{n}"));
    EXPECT_TRUE(session->linkFailed());
    EXPECT_EQ(shot.why, Failure::Refused);
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    ScopeSimulator back(port);
    shot = session->next(request("s_{n}"));
    ASSERT_TRUE(shot) << shot;
    EXPECT_FALSE(session->linkFailed());
    EXPECT_EQ(shot.value.file.filename(), "s_2.bmp");

    // A capture that fails on an open link is no link failure.
    ScopeBehaviour cut;
    cut.closeAfter = 100;
    back.setBehaviour(cut);
    shot = session->next(request("s_{n}"));
    EXPECT_EQ(shot.why, Failure::PeerClosed);
    EXPECT_FALSE(session->linkFailed());
}

// A cancel while the session asks who the instrument is (a PNG file names it): no screen is
// asked for and nothing is saved.
TEST_F(SessionTest, ACancelWhileTheIdentityIsAskedFetchesAndSavesNothing)
{
    vorn::CancelFlag cancel;
    client.watch(&cancel);
    ScopeBehaviour silent;
    silent.silent = true; // the question waits until the cancel gives it up
    sim.setBehaviour(silent);
    capture::Request r = request(std::nullopt);
    r.format = capture::ImageFormat::Png;
    r.query = ":display:data?";
    std::thread raiser([&cancel] {
        std::this_thread::sleep_for(200ms);
        cancel.request();
    });
    const auto shot = session->next(r);
    raiser.join();
    EXPECT_EQ(shot.why, Failure::Cancelled) << shot;
    EXPECT_EQ(sim.timesReceived(":display:data?"), 0u);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A kind's *OPC? that the instrument leaves unanswered fails the capture with that step's
// reason; the screen is not asked on a link the failure closed.
TEST_F(SessionTest, AKindsUnansweredOpcFailsTheCaptureWithItsReason)
{
    const std::vector<vorn::instrument::Kind> kinds{{.name = "Waits",
                                                     .maker = "VORN",
                                                     .model = "ScopeSim",
                                                     .wait = "*OPC?",
                                                     .query = ":display:data?",
                                                     .origin = "test"}};
    session.emplace(client, linkAt(sim.port(), 300ms), kinds);
    const auto shot = session->next(request(std::nullopt));
    EXPECT_EQ(shot.why, Failure::NoReply) << shot;
    EXPECT_FALSE(session->linkFailed());
    EXPECT_EQ(sim.received(), "*IDN? \n*OPC? \n");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

} // namespace

// Every built-in kind captures with no query given, over a raw socket, VXI-11 and HiSLIP,
// its replies in odd pieces (with pauses on the first two): the file holds the instrument's image, under its
// extension, and the console names the kind and what it sends. Also an instrument of no
// known kind, one without *IDN?, a file kind whose capture fails midway, the user's file.

#include "core/capture/session.h"
#include "core/bigendian.h"
#include "core/image/pngchunks.h"
#include "support/diagcapture.h"
#include "support/hislip_server.h"
#include "support/loopback_endpoint.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"
#include "support/vxi11_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

namespace {

namespace capture = vorn::capture;
namespace instrument = vorn::instrument;
using vorn::Failure;
using vorn::test::KindInstrument;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::SimKind;
using namespace std::chrono_literals;

struct KindCase {
    SimKind kind;
    const char* name;
    const char* steps; // as the console line gives them
};

const KindCase kKinds[] = {
    {SimKind::InfiniiVision, "Keysight InfiniiVision", ":DISPlay:DATA? PNG,COLor"},
    {SimKind::HcopySdump, "Keysight HCOPy SDUMp", "HCOPy:SDUMp:DATA:FORMat PNG; HCOPy:SDUMp:DATA?"},
    {SimKind::RsHmo, "R&S HMO RTB", "HCOPy:FORMat PNG; HCOPy:DATA?"},
    {SimKind::RsFile, "R&S file",
     "HCOPy:DEVice:LANGuage PNG; MMEMory:NAME 'vorn-screen.png'; HCOPy:IMMediate; *OPC?; "
     "MMEMory:DATA? 'vorn-screen.png', then MMEMory:DELete 'vorn-screen.png'"},
    {SimKind::Siglent, "Siglent", "SCDP"},
    {SimKind::TekHardcopy, "Tektronix hard copy", "SAVe:IMAGe:FILEFormat PNG; HARDCopy STARt"},
    {SimKind::TekFile, "Tektronix MSO4/5/6",
     "SAVE:IMAGe \"vorn-screen.png\"; *OPC?; FILESystem:READFile \"vorn-screen.png\", then FILESystem:DELEte "
     "\"vorn-screen.png\""},
};

// A PNG's image data: what the capture keeps of a PNG when it adds its texts.
std::string imageData(const std::string& png)
{
    const auto chunks = vorn::image::pngChunks(png);
    std::string data;
    for (const auto& chunk : chunks.value)
        if (chunk.type == "IDAT" || chunk.type == "IHDR")
            data += png.substr(chunk.at, 12 + vorn::be::read(png, chunk.at, 4));
    return data;
}

// The instrument's image is what was saved: the BMP byte for byte, the PNG's image data.
void expectImage(const std::filesystem::path& file, const KindInstrument& instrument, const std::string& what)
{
    EXPECT_EQ(file.extension(), instrument.extension()) << what;
    const std::string saved = vorn::test::slurp(file);
    if (instrument.extension() == ".bmp")
        EXPECT_TRUE(saved == instrument.image()) << what;
    else
        EXPECT_TRUE(imageData(saved) == imageData(instrument.image())) << what;
}

class KindCapture : public ::testing::Test {
protected:
    vorn::link::Scpiclient client;
    capture::Request request() const
    {
        capture::Request r{false, std::nullopt, tmp.path()};
        r.keepEarlier = true;
        return r;
    }

    vorn::test::TempDir tmp;
};

TEST_F(KindCapture, EveryKindCapturesWithNoQueryOverEachLink)
{
    for (const KindCase& k : kKinds)
        for (const char* over : {"a raw socket", "VXI-11", "HiSLIP"}) {
            const std::string what = std::string(k.name) + " over " + over;
            auto instrument = std::make_shared<KindInstrument>(k.kind);
            ScopeBehaviour b;
            b.kind = instrument;
            b.chunkSize = 65521; // odd pieces, with pauses between them
            b.pause = 1ms;
            std::optional<ScopeSimulator> sim;
            std::optional<vorn::test::Vxi11Server> server;
            std::optional<vorn::test::HislipServer> hislip;
            vorn::link::Link link;
            if (over == std::string_view("VXI-11")) {
                vorn::test::Vxi11Behaviour odd;
                odd.readPiece = 40009;
                odd.pause = 1ms;
                server.emplace(odd, b);
                link = vorn::link::Vxi11Link{vorn::test::loopbackAt(server->port())};
            } else if (over == std::string_view("HiSLIP")) {
                vorn::test::HislipBehaviour odd;
                odd.dataPiece = 40009;
                hislip.emplace(odd, b);
                link = vorn::link::HislipLink{vorn::test::loopbackAt(hislip->port())};
            } else {
                sim.emplace(0, b);
                link = vorn::link::TcpLink{vorn::test::loopbackAt(sim->port())};
            }
            vorn::link::Scpiclient own; // a session starts on a client of its own link
            capture::Session session(own, link);
            vorn::test::DiagCapture cap;
            for (int n = 1; n <= 2; ++n) {
                const auto shot = session.next(request());
                ASSERT_TRUE(shot) << what << " #" << n << ": " << shot;
                expectImage(shot.value.file, *instrument, what);
            }
            const std::string line = std::string("the instrument is of the kind \"") + k.name +
                                     "\" (built in): the screen is asked with " + k.steps;
            EXPECT_EQ(std::count(cap.lines().begin(), cap.lines().end(), line), 1) << what;
            EXPECT_TRUE(instrument->holdsNoFileSoon()) << what << ": its file is deleted";
            if (sim) {
                EXPECT_EQ(sim->timesReceived("*IDN?"), 1u) << what;
            }
        }
}

// No kind of the table: today's query, the screen BMP.
TEST_F(KindCapture, AnInstrumentOfNoKnownKindGetsTheDefaultQuery)
{
    ScopeSimulator sim;
    capture::Session session(client, vorn::link::TcpLink{vorn::test::loopbackAt(sim.port())});
    vorn::test::DiagCapture cap;
    const auto shot = session.next(request());
    ASSERT_TRUE(shot) << shot;
    EXPECT_TRUE(vorn::test::slurp(shot.value.file) == ScopeSimulator::screen());
    EXPECT_EQ(sim.received(), "*IDN? \n:display:data? \n");
    EXPECT_FALSE(cap.contains("the instrument is of the kind")) << "nothing to name";
}

// *IDN? goes unanswered (its wait is 2 s at most): once per link, then the default query.
TEST_F(KindCapture, AnInstrumentWithoutIdentityGetsTheDefaultQueryOnceAsked)
{
    ScopeBehaviour nameless;
    nameless.nameless = true;
    ScopeSimulator sim(0, nameless);
    capture::Session session(client, vorn::link::TcpLink{vorn::test::loopbackAt(sim.port())});
    vorn::test::DiagCapture cap;
    for (int n = 0; n < 2; ++n) {
        const auto shot = session.next(request());
        ASSERT_TRUE(shot) << shot;
        EXPECT_TRUE(vorn::test::slurp(shot.value.file) == ScopeSimulator::screen());
    }
    EXPECT_EQ(sim.timesReceived("*IDN?"), 1u);
    EXPECT_EQ(sim.timesReceived(":display:data?"), 2u);
    EXPECT_TRUE(cap.contains("the instrument gave no identity: the screen is asked with :display:data?"));
}

// The link closes mid-file: the file is still deleted, on the link opened again, and the
// next capture is whole.
TEST_F(KindCapture, AFileKindWhoseCaptureFailsMidwayStillDeletesItsFile)
{
    for (const SimKind kind : {SimKind::RsFile, SimKind::TekFile}) {
        auto instrument = std::make_shared<KindInstrument>(kind);
        ScopeBehaviour b;
        b.kind = instrument;
        b.closeAfter = 1000;
        b.closeOnScreen = 1;
        ScopeSimulator sim(0, b);
        vorn::link::Scpiclient own;
        capture::Session session(own, vorn::link::TcpLink{vorn::test::loopbackAt(sim.port())});
        vorn::test::DiagCapture cap;
        const auto failedShot = session.next(request());
        EXPECT_EQ(failedShot.why, Failure::PeerClosed) << failedShot;
        EXPECT_TRUE(instrument->holdsNoFileSoon()) << "deleted after the failure";
        EXPECT_EQ(sim.accepted(), 2u) << "the delete went on a link opened again";
        const auto shot = session.next(request());
        ASSERT_TRUE(shot) << shot;
        expectImage(shot.value.file, *instrument, "after the failure");
        EXPECT_TRUE(instrument->holdsNoFileSoon());
    }
}

// A kind of the user's own, for an instrument the table does not know; one that overrides
// a built-in kind sends what the user says.
TEST_F(KindCapture, TheUsersFileAddsAndOverridesKinds)
{
    const auto file = tmp.path() / "kinds.ini";
    std::ofstream(file) << "[Simulator]\nmaker = VORN\nmodel = ScopeSim\nquery = :display:data? png\n\n"
                           "[Keysight InfiniiVision]\nmaker = KEYSIGHT*\nmodel = DSO-X*\nsetup = *CLS\n"
                           "query = :DISPlay:DATA? PNG,COLor\n";
    const std::vector<instrument::Kind> kinds = instrument::kindsInEffect(file).kinds;

    ScopeSimulator sim;
    capture::Session session(client, vorn::link::TcpLink{vorn::test::loopbackAt(sim.port())}, kinds);
    vorn::test::DiagCapture cap;
    auto shot = session.next(request());
    ASSERT_TRUE(shot) << shot;
    EXPECT_EQ(shot.value.file.extension(), ".png");
    EXPECT_TRUE(cap.contains("the instrument is of the kind \"Simulator\" (" + file.string() +
                             ":1): the screen is asked with :display:data? png"));

    auto keysight = std::make_shared<KindInstrument>(SimKind::InfiniiVision);
    ScopeBehaviour b;
    b.kind = keysight;
    ScopeSimulator scope(0, b);
    vorn::link::Scpiclient otherClient;
    capture::Session other(otherClient, vorn::link::TcpLink{vorn::test::loopbackAt(scope.port())}, kinds);
    shot = other.next(request());
    ASSERT_TRUE(shot) << shot;
    EXPECT_EQ(scope.received(), "*IDN? \n*CLS \n:DISPlay:DATA? PNG,COLor \n");
}

// The user's own query overrides every kind: nothing else is sent.
TEST_F(KindCapture, TheUsersQueryOverridesTheKind)
{
    ScopeBehaviour b;
    b.kind = std::make_shared<KindInstrument>(SimKind::Siglent);
    ScopeSimulator sim(0, b);
    capture::Session session(client, vorn::link::TcpLink{vorn::test::loopbackAt(sim.port())});
    capture::Request r = request();
    r.query = "SCDP";
    ASSERT_TRUE(session.next(r));
    EXPECT_EQ(sim.received(), "SCDP \n");
}

} // namespace

namespace {

// A line end that an instrument sends after its bare image, once the read has ended, is
// not taken as the next reply.
TEST(KindCaptureLineEnd, ALineEndAfterABareImageIsNotTheNextReply)
{
    auto instrument = std::make_shared<KindInstrument>(SimKind::TekHardcopy);
    ScopeBehaviour b;
    b.kind = instrument;
    b.holdLf = true; // the line end after the image goes in a send of its own, later
    ScopeSimulator sim(0, b);
    sim.releaseLf(); // the identity's
    vorn::link::Scpiclient client;
    vorn::test::TempDir tmp;
    capture::Session session(client, vorn::link::TcpLink{vorn::test::loopbackAt(sim.port())});
    const auto shot = session.next(capture::Request{false, std::nullopt, tmp.path()});
    ASSERT_TRUE(shot) << shot;
    expectImage(shot.value.file, *instrument, "the bare PNG");
    sim.releaseLf();
    b.holdLf = false; // the identity's own line end at once
    sim.setBehaviour(b);
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"),
              vorn::link::RunResult(std::string(instrument->identity())));
}

} // namespace

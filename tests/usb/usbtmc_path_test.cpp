// A USBTMC instrument of no family through the real libusb path: its messages, the faults of
// a real bench with the abort that puts the instrument right, vorn-scpi by resource string,
// the window, and Debian's pyvisa-py reading the same emulated instrument.
#include "emulated_usb.h"
#include "usb_window.h"

#include "core/link/factory.h"
#include "core/link/resource.h"
#include "core/link/waits.h"
#include "gui/capture_widget/events.h"
#include "core/capture/session.h"
#include "support/diagcapture.h"
#include "support/program_run.h"
#include "support/readfile.h"
#include "support/scope_commands.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"

#include <QFile>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vorn;
using namespace vorn::test;
using vorn::link::CMD_TYPE;
using vorn::link::RET_TYPE;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLongWait{60000};

class UsbtmcPath : public EmulatedUsbTest {
protected:
    static link::Link tmcLink() { return link::linkOf(link::parseResource(kTmcResource).value); }

    static void open(link::Scpiclient& client) { ASSERT_TRUE(link::connect(client, tmcLink())); }

    static link::RunResult screen(link::Scpiclient& client)
    {
        return client.run(CMD_TYPE::STR_ARGS, RET_TYPE::RAW_BIN, ":display:data?");
    }

    Outcome scpi(const std::string& args) { return runProgram(VORN_SCPI_EXE, args, dir); }

    TempDir tmp;
    fs::path dir = tmp.path();
};

TEST_F(UsbtmcPath, TheIdentityAndTheScreenArriveByteForByte)
{
    for (const bool whole : {false, true}) {
        emu().setBehaviour(bus().tmc, {.wholePackets = whole});
        link::Scpiclient client;
        open(client);
        const auto [idnOk, idn] = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?");
        EXPECT_TRUE(idnOk);
        EXPECT_EQ(idn, ScopeSimulator::identityLine());
        const auto [ok, data] = screen(client);
        EXPECT_TRUE(ok) << "whole packets " << whole;
        EXPECT_TRUE(data == ScopeSimulator::screen()) << "whole packets " << whole;
        EXPECT_EQ(emu().received(bus().tmc), "*IDN? \n:display:data? \n");
        // A command and a request per exchange, each with the next bTag.
        const std::string tags = emu().tags(bus().tmc);
        ASSERT_GE(tags.size(), 4u);
        for (std::size_t i = 0; i < tags.size(); ++i)
            EXPECT_EQ(static_cast<unsigned char>(tags[i]), i % 255 + 1) << i;
        client.close();
        EXPECT_TRUE(emu().waitIdle(bus().tmc, kLongWait)) << "the interface is released";
        EXPECT_EQ(emu().aborts(bus().tmc), 0) << "a reply read to its end needs no abort";
    }
}

// The kernel's usbtmc driver holds the interface: it is taken off for the link and given back.
TEST_F(UsbtmcPath, TheKernelsDriverIsDetachedAndGivenBack)
{
    emu().setBehaviour(bus().tmc, {.kernelDriver = true});
    {
        link::Scpiclient client;
        open(client);
        EXPECT_EQ(client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?").value, ScopeSimulator::identityLine());
        EXPECT_EQ(emu().detaches(bus().tmc), 1);
    }
    EXPECT_TRUE(emu().waitIdle(bus().tmc, kLongWait));
    EXPECT_TRUE(emu().kernelDriverBound(bus().tmc));
}

// A bench's faults: each fails the capture with its reason, the instrument is put right,
// and the next capture on a new link is whole.
TEST_F(UsbtmcPath, EachFaultFailsWithItsReasonAndTheNextCaptureIsWhole)
{
    const struct {
        const char* what;
        EmulatedUsbBehaviour behaviour;
        Failure why;
        int aborts; // INITIATE_ABORT_BULK_IN requests the fault leads to
    } cases[] = {
        {"a reply split over many exchanges of short packets", {.dripBytes = 65533}, Failure::None, 0},
        {"a wrong bTag", {.wrongTag = true}, Failure::UsbtmcError, 1},
        {"a TransferSize larger than what follows", {.sizeBeyond = 100}, Failure::UsbtmcError, 1},
        {"a stall", {.stallIn = true}, Failure::Stalled, 1},
        {"a stall of the request for the reply", {.stallRequest = true}, Failure::Stalled, 1},
        {"a reply slower than the limit",
         {.replyDelay = link::waits::kUsbTransfer + std::chrono::seconds(2)},
         Failure::TransferTimedOut,
         1},
        {"unplugged mid-reply", {.unplugAfterTransfers = 6}, Failure::Unplugged, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu().setBehaviour(bus().tmc, c.behaviour);
        link::Scpiclient client;
        open(client);
        const link::RunResult r = screen(client);
        EXPECT_EQ(r.why, c.why) << r.detail;
        EXPECT_EQ(emu().aborts(bus().tmc), c.aborts);
        if (c.why == Failure::None) {
            EXPECT_TRUE(r.value == ScopeSimulator::screen());
            EXPECT_GE(emu().inRequests(bus().tmc), ScopeSimulator::screen().size() / 65533);
            continue;
        }
        EXPECT_TRUE(client.isclosed());
        if (c.why == Failure::Stalled) {
            EXPECT_GE(emu().haltsCleared(bus().tmc), 1);
        }
        if (c.why == Failure::Unplugged)
            emu().setBehaviour(bus().tmc, {}); // plugged in again
        emu().setReplyDelay(bus().tmc, std::chrono::milliseconds(0));
        open(client);
        const link::RunResult again = screen(client);
        EXPECT_TRUE(again.ok()) << again.detail;
        EXPECT_TRUE(again.value == ScopeSimulator::screen());
    }
}

// Transfers that carry no data and no EOM are asked past, a few in a row; an instrument
// that goes on sending them fails the read instead of holding it for ever.
TEST_F(UsbtmcPath, TransfersWithoutDataAreAskedPastUpToABound)
{
    const struct {
        std::size_t empty;
        Failure why;
    } cases[] = {{3, Failure::None}, {1000, Failure::UsbtmcError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.empty) + " transfers without data");
        emu().setBehaviour(bus().tmc, {.emptyTransfers = c.empty});
        link::Scpiclient client;
        open(client);
        const link::RunResult r = screen(client);
        ASSERT_EQ(r.why, c.why) << r.detail;
        if (c.why == Failure::None) {
            EXPECT_TRUE(r.value == ScopeSimulator::screen());
            EXPECT_GT(emu().inRequests(bus().tmc), c.empty);
            EXPECT_EQ(emu().aborts(bus().tmc), 0);
            continue;
        }
        EXPECT_NE(r.detail.find("without data"), std::string::npos) << r.detail;
        EXPECT_TRUE(client.isclosed());
        EXPECT_EQ(emu().aborts(bus().tmc), 1);
        open(client);
        const link::RunResult again = screen(client);
        EXPECT_TRUE(again.ok()) << again.detail;
        EXPECT_TRUE(again.value == ScopeSimulator::screen());
    }
}

// A reply read only as far as its first line, the rest of its message still with the
// instrument: the next command is answered with its own reply, not with that rest.
TEST_F(UsbtmcPath, ACommandAfterAReplyLeftUnreadGetsItsOwnReply)
{
    emu().setBehaviour(bus().tmc, {.dripBytes = 8, .screen = "X\n" + std::string(100, 'Y')});
    link::Scpiclient client;
    open(client);
    EXPECT_EQ(client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, ":display:data?").value, "#3102X");
    EXPECT_EQ(emu().aborts(bus().tmc), 0);
    EXPECT_EQ(client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?").value, ScopeSimulator::identityLine());
    EXPECT_EQ(emu().aborts(bus().tmc), 1) << "the rest of the first reply was aborted";
    EXPECT_EQ(client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?").value, ScopeSimulator::identityLine());
    EXPECT_EQ(emu().aborts(bus().tmc), 1) << "a reply read to its end needs no abort";
}

// Every built-in kind over USBTMC, with nothing to choose: the screen as the instrument
// sends it (a block, or the bare image ended by EOM), in odd exchanges with pauses; a file
// kind's file is deleted.
TEST_F(UsbtmcPath, EveryKindCapturesWithNoQuery)
{
    for (const SimKind kind : {SimKind::InfiniiVision, SimKind::HcopySdump, SimKind::RsHmo, SimKind::RsFile,
                               SimKind::Siglent, SimKind::TekHardcopy, SimKind::TekFile}) {
        KindInstrument instrument(kind);
        SCOPED_TRACE(std::string(instrument.identity()));
        emu().setBehaviour(bus().tmc, {.kind = &instrument, .dripBytes = 40009, .dripPause = std::chrono::milliseconds(1)});
        link::Scpiclient client;
        capture::Session session(client, tmcLink());
        DiagCapture cap;
        capture::Request request{false, std::string("shot"), dir};
        const auto shot = session.next(request);
        ASSERT_TRUE(shot) << shot;
        EXPECT_EQ(shot.value.file.extension(), instrument.extension());
        const std::string saved = slurp(shot.value.file);
        if (instrument.extension() == ".bmp")
            EXPECT_TRUE(saved == instrument.image());
        else
            EXPECT_TRUE(saved.starts_with("\x89PNG")) << "a PNG, with the capture's texts";
        EXPECT_TRUE(std::any_of(cap.lines().begin(), cap.lines().end(), [](const std::string& l) {
            return l.starts_with("the instrument is of the kind ");
        }));
        EXPECT_TRUE(instrument.files().empty());
        emu().setBehaviour(bus().tmc, {});
        fs::remove(shot.value.file);
    }
}

// A cancel from another thread ends the transfer that waits at once, and the abort follows.
TEST_F(UsbtmcPath, ACancelMidReplyEndsAtOnceAndAborts)
{
    emu().setBehaviour(bus().tmc, {.dripBytes = 65536, .dripPause = std::chrono::minutes(1)});
    CancelFlag cancel;
    link::Scpiclient client;
    client.watch(&cancel);
    open(client);
    Clock::time_point cancelled{};
    std::thread canceller([&] {
        // Once the first piece has come and the read waits for the next.
        for (const auto giveUp = Clock::now() + kLongWait; Clock::now() < giveUp;) {
            if (emu().inRequests(bus().tmc) >= 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancelled = Clock::now();
        cancel.request();
    });
    const link::RunResult r = screen(client);
    const auto ended = Clock::now();
    canceller.join();
    EXPECT_EQ(r.why, Failure::Cancelled);
    EXPECT_TRUE(client.isclosed());
    EXPECT_LT(ended - cancelled, std::chrono::seconds(2)) << "not the transfer limit";
    EXPECT_EQ(emu().aborts(bus().tmc), 1);
    EXPECT_TRUE(emu().waitIdle(bus().tmc, kLongWait));
}

TEST_F(UsbtmcPath, TheProgramOpensItByItsResourceStringOrItsPlaceInTheList)
{
    Outcome r = scpi(std::string("--resource ") + kTmcResource + " '*IDN?'");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
    r = scpi(std::string("--resource ") + kTmcResource + " --block '" + (dir / "shot.bmp").string() + "' ':DISP:DATA?'");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(slurp(dir / "shot.bmp") == ScopeSimulator::screen());
    r = scpi("--usb 2 --capture --name tmc --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(slurp(dir / "tmc.bmp") == ScopeSimulator::screen());
    // Another serial number is another instrument, which is not here.
    r = scpi("--resource USB0::0xFEED::0x5C0E::TMC0002::INSTR '*IDN?'");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("no instrument at USB0::0xFEED::0x5C0E::TMC0002::INSTR"), std::string::npos) << r.err;
}

TEST_F(UsbtmcPath, TheWindowCapturesFromTheUsbtmcInstrumentChosen)
{
    UsbWindow w;
    w->get_bind_func(gui::events::kOnUsbRefreshClicked)({});
    ASSERT_EQ(w->_dev_list_cb->count(), 3);
    EXPECT_EQ(w->_dev_list_cb->itemText(2), QString::fromUtf8(kTmcProduct));
    EXPECT_TRUE(w.captureFrom(2) == QByteArray::fromStdString(ScopeSimulator::screen()));
    EXPECT_EQ(emu().received(bus().tmc), "*IDN? \n:display:data? \n");
}

// Someone else's reading of the class: pyvisa-py (over python3-usb and the same libusb)
// lists the emulated instrument, asks its identity and reads the whole screen.
TEST_F(UsbtmcPath, PyvisaReadsTheEmulatedInstrument)
{
    const fs::path out = dir / "pyvisa.bin";
    const Outcome r = runProgram("/usr/bin/python3", std::string("'") + VORN_PYVISA_USBTMC + "' " + kTmcResource + " '"
                                                         + out.string() + "'",
                                 dir);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::string(ScopeSimulator::identityLine()) + "\n");
    const std::string& body = ScopeSimulator::screen();
    EXPECT_TRUE(slurp(out) == blockHeader(body.size()) + body + "\n");
}

} // namespace

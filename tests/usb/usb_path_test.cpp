// The real libusb path, from the bus listing to the block, against the emulated
// instruments: the link in process, the built vorn-scpi, and the window's USB flow.
#include "emulated_usb.h"
#include "usb_window.h"

#include "core/capture/capture.h"
#include "core/link/connection.h"
#include "core/link/waits.h"
#include "gui/capture_widget/events.h"
#include "gui/capture_widget/viewmodel.h"
#include "support/diagcapture.h"
#include "support/program_run.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"
#include "support/windowpulse.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vorn;
using namespace vorn::test;
using Clock = std::chrono::steady_clock;

// Only ends a test that would otherwise hang; a busy machine never comes near it.
constexpr std::chrono::milliseconds kLongWait{60000};

const std::string kIdentityReply = std::string(ScopeSimulator::identityLine()) + "\n";

// The screen as --invert saves it, worked out byte by byte apart from the code under test:
// the first 65 bytes as they are, every other byte b as 255 - b.
std::string invertedScreen()
{
    std::string bytes = ScopeSimulator::screen();
    for (std::size_t i = 65; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(255 - static_cast<unsigned char>(bytes[i]));
    return bytes;
}

// The window's and vorn-scpi's view of the bus: the first family first.
void openUsb(vorn::link::Scpiclient& client, int index)
{
    client.reset(vorn::link::PORT::USB, vorn::link::usb::Matchers{vorn::link::MatchHwId(vorn::link::QEX_HWID),
                                                                  vorn::link::MatchHwId(vorn::link::WYL_HWID)});
    ASSERT_EQ(client.connections(), (std::vector<std::string>{kQexProduct, kWylProduct}));
    ASSERT_TRUE(client.open(index));
}

class UsbPath : public EmulatedUsbTest {
protected:
    Outcome scpi(const std::string& args) { return runProgram(VORN_SCPI_EXE, args, dir); }

    TempDir tmp;
    fs::path dir = tmp.path();
};

// Both families first, first family first, then the USBTMC instrument, whatever order they
// were plugged in; each with its resource string.
TEST_F(UsbPath, ListsBothFamiliesFirstThenUsbtmcWithTheirProductStrings)
{
    const Outcome r = scpi("--list-usb");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::string("0 ") + kQexProduct + "  USB0::0x3068::0x0017::::RAW\n1 " + kWylProduct
                         + "  USB0::0x04CC::0x121C::::RAW\n2 " + kTmcProduct + "  " + kTmcResource + "\n");
}

TEST_F(UsbPath, IdentityOverBothFamilies)
{
    for (const auto& [index, id] : {std::pair{0, bus().qex}, std::pair{1, bus().wyl}}) {
        const Outcome r = scpi("--usb " + std::to_string(index) + " '*IDN?'");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, kIdentityReply) << index;
        EXPECT_EQ(emu().received(id), "*IDN? \n") << index;
        EXPECT_TRUE(emu().waitIdle(id, kLongWait)) << "the interface is released";
    }
}

// A real host controller takes whole packets only: a transfer smaller than the packet
// the device sends overflows. The block must arrive whole either way.
TEST_F(UsbPath, TheBlockArrivesWholeInBothPacketModes)
{
    for (const bool whole : {false, true}) {
        for (const auto& [index, id] : {std::pair{0, bus().qex}, std::pair{1, bus().wyl}}) {
            EmulatedUsbBehaviour b;
            b.wholePackets = whole;
            emu().setBehaviour(id, b);
            vorn::link::Scpiclient client;
            openUsb(client, index);
            const auto [ok, data] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?");
            EXPECT_TRUE(ok) << "whole packets " << whole << ", device " << index;
            EXPECT_TRUE(data == ScopeSimulator::screen()) << "whole packets " << whole << ", device " << index;
            // The reads' limit, which the instrument's side may rely on.
            EXPECT_EQ(emu().largestIn(id), 32768u) << "whole packets " << whole << ", device " << index;
            // The text reply that follows is not spoilt by what the block left behind.
            const auto [idnOk, idn] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
            EXPECT_TRUE(idnOk);
            EXPECT_EQ(idn, ScopeSimulator::identityLine());
        }
    }
}

TEST_F(UsbPath, TheProgramWritesTheBlockByteForByte)
{
    for (const bool whole : {false, true}) {
        EmulatedUsbBehaviour b;
        b.wholePackets = whole;
        emu().setBehaviour(bus().qex, b);
        const Outcome r = scpi("--usb 0 --block '" + (dir / "shot.bmp").string() + "' ':DISP:DATA?'");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(slurp(dir / "shot.bmp") == ScopeSimulator::screen()) << "whole packets " << whole;
    }
}

TEST_F(UsbPath, CaptureSavesTheInvertedScreen)
{
    emu().setBehaviour(bus().wyl, {.wholePackets = true});
    const Outcome r = scpi("--usb 1 --capture --invert --name usb --dir '" + dir.string() + "'");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "usb.bmp").string() + "\n");
    EXPECT_TRUE(slurp(dir / "usb.bmp") == invertedScreen());
}

// Linux may bind a driver to the instrument's interface; it is taken off for the link
// and given back afterwards, on kernels with the one-step detach and on older ones.
TEST_F(UsbPath, AKernelDriverIsDetachedAndGivenBack)
{
    for (const bool oneStep : {true, false}) {
        emu().setBehaviour(bus().qex, {.kernelDriver = true, .disconnectClaim = oneStep});
        const Outcome r = scpi("--usb 0 '*IDN?'");
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, kIdentityReply);
        EXPECT_GE(emu().detaches(bus().qex), 1) << oneStep;
        EXPECT_TRUE(emu().waitIdle(bus().qex, kLongWait));
        EXPECT_TRUE(emu().kernelDriverBound(bus().qex)) << "given back, one step: " << oneStep;
    }
}

TEST_F(UsbPath, AFailedResetFailsTheWriteAndClosesThePort)
{
    emu().setBehaviour(bus().qex, {.resetFails = true});
    vorn::link::Scpiclient client;
    openUsb(client, 0);
    DiagCapture console;
    const auto [ok, reply] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(client.isclosed());
    EXPECT_TRUE(console.contains("you have exception in usb writting"));
    EXPECT_EQ(emu().received(bus().qex), "") << "nothing is sent after a failed reset";
}

TEST_F(UsbPath, AReplySlowerThanTheTransferLimitFailsAtTheLimit)
{
    emu().setBehaviour(bus().qex, {.replyDelay = vorn::link::waits::kUsbTransfer + std::chrono::seconds(2)});
    vorn::link::Scpiclient client;
    openUsb(client, 0);
    const auto start = Clock::now();
    const vorn::link::RunResult r = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(client.isclosed());
    // The reply comes after the limit, so a call that does not give up at its limit gets
    // it; what limit each transfer is given is checked through the bus seam (usbport_test).
    EXPECT_EQ(r.why, Failure::TransferTimedOut);
    EXPECT_GE(waited, vorn::link::waits::kUsbTransfer - std::chrono::milliseconds(100)) << "gave up before the limit";

    // The device works again once it answers in time: nothing of the failed call sticks.
    emu().setBehaviour(bus().qex, {});
    ASSERT_TRUE(client.open(0));
    const auto [again, idn] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
    EXPECT_TRUE(again);
    EXPECT_EQ(idn, ScopeSimulator::identityLine());
}

// libusb's own transfers given up on request: a cancel from another thread ends the read
// of a reply that would come far past the transfer limit (a missed cancel would end it
// with the limit's time-out), and a client cancelled before its run sends nothing.
TEST_F(UsbPath, ACancelEndsTheTransferAndACancelledClientSendsNothing)
{
    emu().setBehaviour(bus().qex, {.replyDelay = kLongWait});
    vorn::CancelFlag cancel;
    vorn::link::Scpiclient client;
    client.watch(&cancel);
    openUsb(client, 0);
    bool pending = false;
    std::thread canceller([&] {
        // Once the read waits in a transfer: the cancel must end that wait.
        for (const auto giveUp = Clock::now() + kLongWait; Clock::now() < giveUp;) {
            if ((pending = emu().inRequests(bus().qex) > 0))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancel.request();
    });
    const vorn::link::RunResult r = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
    canceller.join();
    EXPECT_TRUE(pending) << "a read was under way";
    EXPECT_EQ(emu().received(bus().qex), "*IDN? \n");
    EXPECT_EQ(r.why, Failure::Cancelled);
    EXPECT_TRUE(client.isclosed());
    EXPECT_TRUE(emu().waitIdle(bus().qex, kLongWait)) << "the interface is released";

    emu().setBehaviour(bus().qex, {});
    vorn::CancelFlag raised;
    vorn::link::Scpiclient cancelled;
    cancelled.watch(&raised);
    openUsb(cancelled, 0);
    raised.request();
    EXPECT_EQ(cancelled.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, Failure::Cancelled);
    EXPECT_TRUE(cancelled.isclosed());
    EXPECT_EQ(emu().received(bus().qex), "");
}

TEST_F(UsbPath, AnUnplugMidBlockFailsWithoutWaitingForATimeOut)
{
    for (const bool whole : {false, true}) {
        emu().setBehaviour(bus().qex, {.unplugAfterTransfers = 20, .wholePackets = whole});
        vorn::link::Scpiclient client;
        openUsb(client, 0);
        const vorn::link::RunResult r = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?");
        EXPECT_FALSE(r.ok()); // with what had arrived, as a failed read gives
        EXPECT_LT(r.value.size(), ScopeSimulator::screen().size());
        EXPECT_TRUE(client.isclosed());
        EXPECT_TRUE(emu().unplugged(bus().qex));
        // A failure that waited for a time-out would say so.
        EXPECT_EQ(r.why, Failure::Unplugged) << "whole packets " << whole;
    }
}

// A failure over USB is one plain line on standard error that says why.
TEST_F(UsbPath, AFailureLineSaysWhy)
{
    const std::string dev = std::string("USB index 0 (") + kQexProduct + ")";
    const struct {
        EmulatedUsbBehaviour behaviour;
        std::string line;
    } cases[] = {
        {{.claimedElsewhere = true}, "the USB device is in use by another program: close that program and try again"},
        {{.unplugAfterTransfers = 1}, dev + " was unplugged"},
        {{.replyDelay = vorn::link::waits::kUsbTransfer + std::chrono::seconds(2)}, "no reply from " + dev + " within 5 s"},
    };
    for (const auto& c : cases) {
        emu().setBehaviour(bus().qex, c.behaviour);
        const Outcome r = scpi("--usb 0 '*IDN?'");
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find("vorn-scpi: the command or its reply failed: " + c.line + "\n"), std::string::npos)
            << r.err;
    }
}

// The window's USB flow through its own handlers: refresh, pick, initialise, capture.
TEST_F(UsbPath, TheWindowCapturesOverUsb)
{
    UsbWindow w;
    w->get_bind_func(gui::events::kOnUsbRefreshClicked)({});
    ASSERT_EQ(w->_dev_list_cb->count(), 3);
    EXPECT_EQ(w->_dev_list_cb->itemText(0), QString::fromUtf8(kQexProduct));
    EXPECT_TRUE(w.captureFrom(0) == QByteArray::fromStdString(ScopeSimulator::screen()));
}

// A slow instrument: 32 KiB per transfer, 15 ms apart, about three seconds for the screen.
TEST_F(UsbPath, TheWindowShowsAUsbScreenArrivingAndGoesOn)
{
    emu().setBehaviour(bus().qex, {.dripBytes = 32 * 1024, .dripPause = std::chrono::milliseconds(15)});
    UsbWindow w;
    w.initialise();

    WindowPulse pulse(w->_info_label.widget());
    QTest::mouseClick(w->_capture_btn.widget(), Qt::LeftButton);

    EXPECT_LT(pulse.longestGap(), std::chrono::milliseconds(1000)) << "over " << pulse.beats() << " beats";
    EXPECT_GE(pulse.progress().size(), 3) << pulse.progress().join(" | ").toStdString();
    ASSERT_TRUE(w->_info_label->text().startsWith("截图成功, 文件名:VORN-")) << w->_info_label->text().toStdString();
    QFile saved(QString::fromStdU16String(w->savedFile().u16string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == QByteArray::fromStdString(ScopeSimulator::screen()));
}

// The first transfer, then nothing for a minute: closing the window gives up the transfer
// that waits, long before its limit, and the event loop ends with 0.
TEST_F(UsbPath, ClosingTheWindowMidScreenOverUsbEndsAtOnce)
{
    emu().setBehaviour(bus().qex, {.dripBytes = 32 * 1024, .dripPause = std::chrono::minutes(1)});
    UsbWindow w;
    w.initialise();
    const QStringList before = w.files();

    QElapsedTimer sinceClose;
    WindowPulse pulse(w->_info_label.widget(), [&] {
        sinceClose.start();
        w->master()->close();
    });
    QTimer::singleShot(0, [&] { QTest::mouseClick(w->_capture_btn.widget(), Qt::LeftButton); });
    const int status = w->mainloop();

    ASSERT_TRUE(sinceClose.isValid()) << "the screen began to arrive";
    EXPECT_EQ(status, 0);
    // Half the transfer limit: a cancel is checked every kCancelCheck, a time-out
    // would take the whole limit.
    EXPECT_LT(sinceClose.elapsed(), vorn::link::waits::kUsbTransfer.count() / 2) << "the close did not wait for the transfer limit";
    EXPECT_EQ(w.files(), before) << "no screenshot, no partial file";
}

} // namespace

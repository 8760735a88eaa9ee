// The system's VISA library under Wine, played by the stand-in visa64.dll that the test
// command puts in the prefix's system folder (visa_standin.cpp), its calls answered by the
// simulated oscilloscope: an instrument that only VISA reaches is listed, opened from the
// list and by its resource string, and captured byte for byte.
#include "core/capture/session.h"
#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/link/resource.h"
#include "core/link/visa/visa.h"
#include "core/link/waits.h"
#include "support/diagcapture.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
#include "support/tempdir.h"
#include "visa_load.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <variant>

namespace {

using namespace vorn;
using vorn::link::CMD_TYPE;
using vorn::link::RET_TYPE;

constexpr const char* kVisaResource = "USB0::0x0957::0x1796::VISA001::INSTR";

class Visa : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("VORN_VISA_STANDIN", std::to_string(sim.port()).c_str());
        SetEnvironmentVariableA("VORN_VISA_STANDIN_LOG", (tmp.path() / "visa.log").string().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("VORN_VISA_STANDIN", nullptr);
        SetEnvironmentVariableA("VORN_VISA_STANDIN_LOG", nullptr);
    }
    std::string log() const { return test::slurp(tmp.path() / "visa.log"); }

    test::ScopeSimulator sim;
    test::TempDir tmp;
    test::DiagCapture lines;
};

// Without a library, or with one that knows no instrument, the list is libusb's alone
// (Wine's bus is empty); a library is only ever taken from the system folder.
TEST(VisaAbsent, WithoutTheLibraryNothingChanges)
{
    test::DiagCapture quiet;
    EXPECT_EQ(link::visa::load("vorn-no-such-visa.dll"), nullptr);
    // The stand-in, built beside this program under another name as well: a library planted
    // in the program's folder is not taken.
    EXPECT_EQ(link::visa::load("vorn-planted-visa.dll"), nullptr) << "not from the program's own folder";
    EXPECT_TRUE(link::usbInstruments().empty());
}

TEST_F(Visa, AnInstrumentOnlyVisaReachesIsListedAndCapturedFromTheList)
{
    ASSERT_NE(link::visa::system(), nullptr) << "the stand-in visa64.dll in system32 (scripts/test-windows.sh)";
    const auto found = link::usbInstruments();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<link::VisaLink>(found[0]));
    EXPECT_EQ(link::resourceText(link::resourceOf(found[0])), kVisaResource);
    link::Scpiclient client;
    ASSERT_TRUE(link::connect(client, found[0]));
    const auto [idnOk, idn] = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?");
    EXPECT_TRUE(idnOk);
    EXPECT_EQ(idn, test::ScopeSimulator::identityLine());
    const auto [ok, screen] = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::RAW_BIN, ":display:data?");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(screen == test::ScopeSimulator::screen());
    client.close();
    const std::string calls = log();
    EXPECT_NE(calls.find(std::string("viOpen ") + kVisaResource), std::string::npos) << calls;
    EXPECT_NE(calls.find("viSetAttribute 3fff001a " + std::to_string(link::waits::kUsbTransfer.count())),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("viClose 100"), std::string::npos) << calls;
}

// An instrument that does not answer *IDN? costs a VISA link at most the identity's wait:
// VISA's time-out is shortened for that reply alone, then the screen comes as before.
TEST_F(Visa, TheIdentitysWaitIsVisasTimeOutForThatReplyAlone)
{
    ASSERT_NE(link::visa::system(), nullptr);
    test::ScopeBehaviour nameless;
    nameless.nameless = true;
    sim.setBehaviour(nameless);
    const auto found = link::usbInstruments();
    ASSERT_EQ(found.size(), 1u);
    link::Scpiclient client;
    test::TempDir shots;
    capture::Session session(client, found[0]);
    const auto shot = session.next(capture::Request{false, std::nullopt, shots.path()});
    ASSERT_TRUE(shot) << shot;
    EXPECT_TRUE(test::slurp(shot.value.file) == test::ScopeSimulator::screen());
    const std::string calls = log();
    const auto shortened = calls.find("viSetAttribute 3fff001a " + std::to_string(link::waits::kIdentityWait.count()));
    ASSERT_NE(shortened, std::string::npos) << calls;
    EXPECT_NE(calls.find("viSetAttribute 3fff001a " + std::to_string(link::waits::kUsbTransfer.count()), shortened),
              std::string::npos)
        << "and given back for the screen: " << calls;
}

// A resource string that libusb does not find goes to VISA, with a notice; one VISA does not
// know either is not found.
TEST_F(Visa, AResourceStringLibusbCannotOpenGoesThroughVisa)
{
    link::Scpiclient client;
    ASSERT_TRUE(link::connect(client, link::linkOf(link::parseResource(kVisaResource).value)));
    EXPECT_EQ(client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?").value, test::ScopeSimulator::identityLine());
    bool noticed = false;
    for (const std::string& line : lines.lines())
        noticed = noticed || line.find(": the link goes through VISA, " + std::string(kVisaResource)) != std::string::npos;
    EXPECT_TRUE(noticed);
    EXPECT_EQ(link::connect(client, link::linkOf(link::parseResource("USB0::0x0957::0x1796::OTHER::INSTR").value)).why,
              Failure::DeviceNotFound);
}

} // namespace

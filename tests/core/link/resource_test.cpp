// VISA resource strings: what each form names, as VISA reads it, and the reason a string
// that is none of them is refused.

#include "core/link/factory.h"
#include "core/link/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using vorn::link::parseResource;
using vorn::link::Resource;
using vorn::link::resourceText;
using vorn::link::net::TcpEndpoint;

TEST(Resource, EachFormNamesItsLink)
{
    const struct {
        const char* text;
        Resource resource;
        const char* printed; // as VISA prints it back
    } table[] = {
        {"TCPIP0::192.168.1.20::inst0::INSTR", {Resource::Instr, {{192, 168, 1, 20}, 111}, "inst0"},
         "TCPIP0::192.168.1.20::inst0::INSTR"},
        {"TCPIP::192.168.1.20::INSTR", {Resource::Instr, {{192, 168, 1, 20}, 111}, "inst0"},
         "TCPIP0::192.168.1.20::inst0::INSTR"},
        {"tcpip3::192.168.1.20::GPIB0,7::instr", {Resource::Instr, {{192, 168, 1, 20}, 111}, "GPIB0,7"},
         "TCPIP0::192.168.1.20::GPIB0,7::INSTR"},
        {"TCPIP0::192.168.1.20::5025::SOCKET", {Resource::Socket, {{192, 168, 1, 20}, 5025}, "inst0"},
         "TCPIP0::192.168.1.20::5025::SOCKET"},
        {"TcpIp::10.0.0.7::5555::Socket", {Resource::Socket, {{10, 0, 0, 7}, 5555}, "inst0"},
         "TCPIP0::10.0.0.7::5555::SOCKET"},
        {"TCPIP0::scope-3.lab::INSTR", {Resource::Instr, {{}, 111, "scope-3.lab"}, "inst0"},
         "TCPIP0::scope-3.lab::inst0::INSTR"},
        {"TCPIP0::[fe80::1]::inst1::INSTR", {Resource::Instr, {{}, 111, "fe80::1"}, "inst1"},
         "TCPIP0::[fe80::1]::inst1::INSTR"},
        {"TCPIP0::[::1]::5025::SOCKET", {Resource::Socket, {{}, 5025, "::1"}, "inst0"},
         "TCPIP0::[::1]::5025::SOCKET"},
        {"TCPIP0::010.0.0.1::5025::SOCKET", {Resource::Socket, {{10, 0, 0, 1}, 5025}, "inst0"},
         "TCPIP0::10.0.0.1::5025::SOCKET"},
        {"TCPIP0::192.168.1.20::hislip0::INSTR", {Resource::Hislip, {{192, 168, 1, 20}, 4880}, "hislip0"},
         "TCPIP0::192.168.1.20::hislip0::INSTR"},
        {"tcpip1::scope-3.lab::HiSLIP2,4881::instr", {Resource::Hislip, {{}, 4881, "scope-3.lab"}, "HiSLIP2"},
         "TCPIP0::scope-3.lab::HiSLIP2,4881::INSTR"},
        {"TCPIP::[fe80::1]::hislip0,4880::INSTR", {Resource::Hislip, {{}, 4880, "fe80::1"}, "hislip0"},
         "TCPIP0::[fe80::1]::hislip0::INSTR"},
        {"USB0::0x0957::0x1796::MY51::INSTR", {Resource::UsbInstr, 0x0957, 0x1796, "MY51"},
         "USB0::0x0957::0x1796::MY51::INSTR"},
        {"usb::2391::6038::MY51", {Resource::UsbInstr, 0x0957, 0x1796, "MY51"}, "USB0::0x0957::0x1796::MY51::INSTR"},
        {"USB1::0xf4ec::0xEE3a::SDS1::2::instr", {Resource::UsbInstr, 0xf4ec, 0xee3a, "SDS1", 2},
         "USB0::0xF4EC::0xEE3A::SDS1::2::INSTR"},
        {"USB0::0x3068::0x0017::::RAW", {Resource::UsbRaw, 0x3068, 0x0017, ""}, "USB0::0x3068::0x0017::::RAW"},
        {"USB0::0x3068::0x0017::[Q]:1::Raw", {Resource::UsbRaw, 0x3068, 0x0017, "[Q]:1"},
         "USB0::0x3068::0x0017::[Q]:1::RAW"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const auto parsed = parseResource(row.text);
        ASSERT_TRUE(parsed) << parsed.detail;
        EXPECT_EQ(parsed.value, row.resource);
        EXPECT_EQ(resourceText(parsed.value), row.printed);
        EXPECT_EQ(parseResource(resourceText(parsed.value)).value, row.resource);
    }
}

TEST(Resource, AStringThatIsNoneIsRefusedWithItsReason)
{
    const struct {
        const char* text;
        const char* why; // a piece of the reason
    } table[] = {
        {"", "TCPIP[board]::HOST"},
        {"192.168.1.20", "TCPIP[board]::HOST"},
        {"192.168.1.20:5025", "TCPIP[board]::HOST"},
        {"TCPIP0::192.168.1.20", "TCPIP[board]::HOST"},
        {"TCPIP0::192.168.1.20::inst0", "TCPIP[board]::HOST"},
        {"TCPIPX::192.168.1.20::INSTR", "TCPIP[board]::HOST"},
        {"GPIB0::7::INSTR", "TCPIP[board]::HOST"},
        {"USB0::0x1234::0x5678", "USB[board]::VID"},
        {"USB0::0x1234::0x5678::INSTR", "USB[board]::VID"},
        {"USB0::0x12345::0x5678::SN::INSTR", "no USB vendor id"},
        {"USB0::0xg1::0x5678::SN::INSTR", "no USB vendor id"},
        {"USB0::65536::0x5678::SN::INSTR", "no USB vendor id"},
        {"USB0::0x1234::-1::SN::INSTR", "no USB product id"},
        {"USB0::0x1234::0x5678::SN::256::INSTR", "no USB interface number"},
        {"USB0::0x1234::0x5678::SN::0x1::INSTR", "no USB interface number"},
        {"USB0::0x1234::0x5678::SN::1::2::INSTR", "USB[board]::VID"},
        {"USB0::0x1234::0x5678::S\tN::INSTR", "control characters"},
        {"USBX::0x1234::0x5678::SN::INSTR", "TCPIP[board]::HOST"},
        {"TCPIP0::192.168.1.20::inst0::INSTR::X", "TCPIP[board]::HOST"},
        {"TCPIP0::192.168.1.20::inst0::DEVICE", "TCPIP[board]::HOST"},
        {"TCPIP0::192.168.1.20::SOCKET", "names its port"},
        {"TCPIP0::192.168.1.20::99999::SOCKET", "no port"},
        {"TCPIP0::192.168.1.20::http::SOCKET", "no port"},
        {"TCPIP0::192.168.1.256::INSTR", "no IPv4 address"},
        {"TCPIP0::1.2.3::INSTR", "no IPv4 address"},
        {"TCPIP0::fe80::1::2::INSTR", "TCPIP[board]::HOST"}, // an IPv6 address without brackets
        {"TCPIP0::[fe80::1]:80::INSTR", "no IPv4 address"},
        {"TCPIP0::host:80::INSTR", "no IPv4 address"},
        {"TCPIP0::[nonsense]::INSTR", "no IPv4 address"},
        {"TCPIP0::::INSTR", "no IPv4 address"},
        {"TCPIP0::192.168.1.20::hislip::INSTR", "no HiSLIP sub-address"},
        {"TCPIP0::192.168.1.20::hislipX::INSTR", "no HiSLIP sub-address"},
        {"TCPIP0::192.168.1.20::hislip0,::INSTR", "no port"},
        {"TCPIP0::192.168.1.20::hislip0,70000::INSTR", "no port"},
        {"TCPIP0::192.168.1.20::hislip0::SOCKET", "no port"},
        {"TCPIP0::host:80::hislip0::INSTR", "no IPv4 address"},
        {"TCPIP0::192.168.1.20::in st0::INSTR", "no LAN device name"},
        {"TCPIP0::192.168.1.20::::INSTR", "no LAN device name"},
        {"TCPIP0::192.168.1.20::inst\xff::INSTR", "not UTF-8"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const auto parsed = parseResource(row.text);
        EXPECT_EQ(parsed.why, vorn::Failure::BadArgument);
        EXPECT_NE(parsed.detail.find(row.why), std::string::npos) << parsed.detail;
    }
}

// The resource of a link, and the link of a resource, are one another.
TEST(Resource, ALinkAndItsResourceAreOne)
{
    using namespace vorn::link;
    const Resource instr{Resource::Instr, {{10, 0, 0, 2}, 111}, "inst0"};
    const Link vxi11 = linkOf(instr);
    ASSERT_TRUE(std::holds_alternative<Vxi11Link>(vxi11));
    EXPECT_EQ(resourceOf(vxi11), instr);
    EXPECT_EQ(linkText(vxi11), "TCPIP0::10.0.0.2::inst0::INSTR");
    const Resource socket{Resource::Socket, {{10, 0, 0, 2}, 5025}, "inst0"};
    const Link tcp = linkOf(socket);
    ASSERT_TRUE(std::holds_alternative<TcpLink>(tcp));
    EXPECT_FALSE(std::get<TcpLink>(tcp).orVxi11) << "a resource means exactly what it says";
    EXPECT_EQ(resourceOf(tcp).host, socket.host);
    EXPECT_EQ(linkText(tcp), "10.0.0.2:5025");
    const Resource hislip{Resource::Hislip, {{10, 0, 0, 2}, 4880}, "hislip0"};
    const Link hislipLink = linkOf(hislip);
    ASSERT_TRUE(std::holds_alternative<HislipLink>(hislipLink));
    EXPECT_EQ(resourceOf(hislipLink), hislip);
    EXPECT_EQ(linkText(hislipLink), "TCPIP0::10.0.0.2::hislip0::INSTR");
    for (const Resource& usb : {Resource{Resource::UsbInstr, 0x0957, 0x1796, "MY51", 3},
                               Resource{Resource::UsbRaw, 0x3068, 0x0017, "Q1"}}) {
        const Link link = linkOf(usb);
        EXPECT_EQ(std::holds_alternative<UsbtmcLink>(link), usb.kind == Resource::UsbInstr);
        EXPECT_EQ(resourceOf(link), usb);
        EXPECT_EQ(linkText(link), resourceText(usb)) << "named by its resource until a scan gives its product";
    }
}

} // namespace

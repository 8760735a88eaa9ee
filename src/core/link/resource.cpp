#include "core/link/resource.h"

#include "core/link/net/hostport.h"
#include "core/link/vxi11/oncrpc.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

namespace vorn::link {
namespace {

constexpr std::string_view kGrammar =
    "a resource string is TCPIP[board]::HOST[::LAN device name]::INSTR, TCPIP[board]::HOST::hislipN[,PORT]::INSTR, "
    "TCPIP[board]::HOST::PORT::SOCKET, "
    "USB[board]::VID::PID::SERIAL[::INTERFACE]::INSTR or USB[board]::VID::PID::SERIAL::RAW";

bool sameLetters(std::string_view text, std::string_view upper)
{
    return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// The pieces between "::", where a "::" inside the brackets of an IPv6 address stays
// (when there can be one).
std::vector<std::string_view> pieces(std::string_view text, bool brackets)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool bracketed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (brackets && text[i] == '[')
            bracketed = true;
        else if (brackets && text[i] == ']')
            bracketed = false;
        else if (!bracketed && text.compare(i, 2, "::") == 0) {
            out.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The interface keyword with its board number: "TCPIP", "TCPIP0", "USB1".
bool isInterface(std::string_view first, std::string_view keyword)
{
    if (first.size() < keyword.size() || !sameLetters(first.substr(0, keyword.size()), keyword))
        return false;
    const std::string_view board = first.substr(keyword.size());
    return board.size() <= 4 && allDigits(board);
}

// A number of at most `most`, in hex after 0x or in decimal.
std::optional<unsigned> number(std::string_view text, unsigned most, bool hexAllowed)
{
    int base = 10;
    if (hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'                ? c - '0'
                          : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return value <= most ? std::optional<unsigned>(value) : std::nullopt;
}

// A LAN device name as VXI-11 instruments and gateways have them: "inst0", "gpib0,7".
bool isDeviceName(std::string_view name)
{
    constexpr std::size_t kLongest = 64;
    return !name.empty() && name.size() <= kLongest && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ',' || c == '_' || c == '.' || c == '-'
               || c == '[' || c == ']';
    });
}

Result<Resource> refuse(std::string why) { return {Failure::BadArgument, {}, std::move(why)}; }

Result<Resource> parseUsb(const std::vector<std::string_view>& p)
{
    Resource r;
    r.kind = Resource::UsbInstr;
    std::size_t end = p.size();
    if (end >= 4 && sameLetters(p.back(), "RAW")) {
        r.kind = Resource::UsbRaw;
        --end;
    } else if (end >= 4 && sameLetters(p.back(), "INSTR")) {
        --end;
    }
    if (end < 4 || end > 5)
        return refuse(std::string(kGrammar));
    const auto vid = number(p[1], 0xffff, true);
    if (!vid)
        return refuse("\"" + std::string(p[1]) + "\" is no USB vendor id (such as 0x0957)");
    const auto pid = number(p[2], 0xffff, true);
    if (!pid)
        return refuse("\"" + std::string(p[2]) + "\" is no USB product id (such as 0x1796)");
    if (std::any_of(p[3].begin(), p[3].end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return refuse("the serial number holds control characters");
    std::optional<unsigned> interface = 0;
    if (end == 5 && !(interface = number(p[4], 255, false)))
        return refuse("\"" + std::string(p[4]) + "\" is no USB interface number from 0 to 255");
    r.vid = static_cast<std::uint16_t>(*vid);
    r.pid = static_cast<std::uint16_t>(*pid);
    r.serial = std::string(p[3]);
    r.interface = static_cast<std::uint8_t>(*interface);
    return r;
}

// The host piece, with the port the resource's kind gives it.
std::optional<net::TcpEndpoint> hostOf(std::string_view piece, std::uint16_t port)
{
    const std::string host(piece);
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    // A lone ":" would be read as a port by the host grammar.
    if (!bracketed && host.find(':') != std::string::npos)
        return std::nullopt;
    return net::parseHostPort(host, port);
}

Result<Resource> refuseHost(std::string_view piece)
{
    return refuse("\"" + std::string(piece) + "\" is no IPv4 address, host name or IPv6 address in brackets");
}

// "hislipN" or "hislipN,PORT": the sub-address, and the server's port.
Result<Resource> parseHislip(std::string_view host, std::string_view device)
{
    const std::size_t comma = device.find(',');
    const std::string_view name = device.substr(0, comma);
    const std::string_view number = name.substr(6);
    if (number.empty() || number.size() > 4 || !allDigits(number))
        return refuse("\"" + std::string(device) + "\" is no HiSLIP sub-address (such as hislip0 or hislip0,4880)");
    std::optional<std::uint16_t> port = kHislipPort;
    if (comma != std::string_view::npos
        && !(port = net::parsePort(text::utf8ToCodePoints(device.substr(comma + 1)))))
        return refuse("\"" + std::string(device.substr(comma + 1)) + "\" is no port from 0 to 65535");
    const auto endpoint = hostOf(host, *port);
    if (!endpoint)
        return refuseHost(host);
    return Resource{Resource::Hislip, *endpoint, std::string(name)};
}

} // namespace

Result<Resource> parseResource(std::string_view text)
{
    if (!text::isUtf8(text))
        return refuse("the resource string is not UTF-8 text");
    if (isInterface(pieces(text, false).front(), "USB"))
        return parseUsb(pieces(text, false));
    const std::vector<std::string_view> p = pieces(text, true);
    if (p.size() < 3 || p.size() > 4 || !isInterface(p.front(), "TCPIP"))
        return refuse(std::string(kGrammar));
    Resource r;
    const std::string_view kind = p.back();
    if (sameLetters(kind, "INSTR")) {
        r.kind = Resource::Instr;
        if (p.size() == 4) {
            if (p[2].size() >= 6 && sameLetters(p[2].substr(0, 6), "HISLIP"))
                return parseHislip(p[1], p[2]);
            if (!isDeviceName(p[2]))
                return refuse("\"" + std::string(p[2]) + "\" is no LAN device name (such as inst0)");
            r.device = std::string(p[2]);
        }
    } else if (sameLetters(kind, "SOCKET")) {
        if (p.size() != 4)
            return refuse("a SOCKET resource names its port: TCPIP[board]::HOST::PORT::SOCKET");
        r.kind = Resource::Socket;
    } else {
        return refuse(std::string(kGrammar));
    }

    std::optional<std::uint16_t> port = kPortmapperPort;
    if (r.kind == Resource::Socket && !(port = net::parsePort(text::utf8ToCodePoints(p[2]))))
        return refuse("\"" + std::string(p[2]) + "\" is no port from 0 to 65535");
    const auto endpoint = hostOf(p[1], *port);
    if (!endpoint)
        return refuseHost(p[1]);
    r.host = *endpoint;
    return r;
}

std::string resourceText(const Resource& resource)
{
    if (resource.kind == Resource::UsbInstr || resource.kind == Resource::UsbRaw) {
        char ids[32];
        std::snprintf(ids, sizeof ids, "USB0::0x%04X::0x%04X::", resource.vid, resource.pid);
        return ids + resource.serial + (resource.interface != 0 ? "::" + std::to_string(resource.interface) : "")
               + (resource.kind == Resource::UsbRaw ? "::RAW" : "::INSTR");
    }
    const net::TcpEndpoint& h = resource.host;
    const std::string host = h.host.empty()                            ? net::dottedDecimal(h.address)
                             : h.host.find(':') != std::string::npos ? "[" + h.host + "]"
                                                                      : h.host;
    if (resource.kind == Resource::Socket)
        return "TCPIP0::" + host + "::" + std::to_string(h.port) + "::SOCKET";
    if (resource.kind == Resource::Hislip)
        return "TCPIP0::" + host + "::" + resource.device
               + (h.port != kHislipPort ? "," + std::to_string(h.port) : "") + "::INSTR";
    return "TCPIP0::" + host + "::" + resource.device + "::INSTR";
}

} // namespace vorn::link

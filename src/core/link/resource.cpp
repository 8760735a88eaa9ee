#include "core/link/resource.h"

#include "core/link/hostport.h"
#include "core/link/oncrpc.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vorn::link {
namespace {

constexpr std::string_view kGrammar =
    "a resource string is TCPIP[board]::HOST[::LAN device name]::INSTR or TCPIP[board]::HOST::PORT::SOCKET";

bool sameLetters(std::string_view text, std::string_view upper)
{
    return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// The pieces between "::", where a "::" inside the brackets of an IPv6 address stays.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool bracketed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[')
            bracketed = true;
        else if (text[i] == ']')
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

bool isInterface(std::string_view first)
{
    if (first.size() < 5 || !sameLetters(first.substr(0, 5), "TCPIP"))
        return false;
    const std::string_view board = first.substr(5);
    return board.size() <= 4 && std::all_of(board.begin(), board.end(), [](char c) { return c >= '0' && c <= '9'; });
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

} // namespace

Result<Resource> parseResource(std::string_view text)
{
    if (!text::isUtf8(text))
        return refuse("the resource string is not UTF-8 text");
    const std::vector<std::string_view> p = pieces(text);
    if (p.size() < 3 || p.size() > 4 || !isInterface(p.front()))
        return refuse(std::string(kGrammar));
    Resource r;
    const std::string_view kind = p.back();
    if (sameLetters(kind, "INSTR")) {
        r.kind = Resource::Instr;
        if (p.size() == 4) {
            if (p[2].size() >= 6 && sameLetters(p[2].substr(0, 6), "HISLIP"))
                return refuse("HiSLIP (" + std::string(p[2])
                              + ") is not spoken here: use the instrument's VXI-11 device (inst0) or its raw socket");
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

    const std::string host(p[1]);
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    std::optional<std::uint16_t> port = rpc::kPortmapperPort;
    if (r.kind == Resource::Socket && !(port = net::parsePort(text::utf8ToCodePoints(p[2]))))
        return refuse("\"" + std::string(p[2]) + "\" is no port from 0 to 65535");
    // A lone ":" would be read as a port by the host grammar.
    const auto endpoint = !bracketed && host.find(':') != std::string::npos ? std::nullopt
                                                                             : net::parseHostPort(host, *port);
    if (!endpoint)
        return refuse("\"" + host + "\" is no IPv4 address, host name or IPv6 address in brackets");
    r.host = *endpoint;
    return r;
}

std::string resourceText(const Resource& resource)
{
    const net::TcpEndpoint& h = resource.host;
    const std::string host = h.host.empty()                            ? net::dottedDecimal(h.address)
                             : h.host.find(':') != std::string::npos ? "[" + h.host + "]"
                                                                      : h.host;
    if (resource.kind == Resource::Socket)
        return "TCPIP0::" + host + "::" + std::to_string(h.port) + "::SOCKET";
    return "TCPIP0::" + host + "::" + resource.device + "::INSTR";
}

} // namespace vorn::link

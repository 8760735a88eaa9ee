#include "cli/cli_args.h"

#include "core/instrument/instrument.h"
#include "core/link/net/hostport.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace vorn::cli {
namespace {

// The whole text must be the number: from_chars stops at the x of "12x", and the pointer test
// refuses it. A value too large for int is refused through r.ec. from_chars accepts a minus sign,
// hence the test for negatives; it takes no plus sign or leading space. max itself is allowed.
std::optional<int> number(std::string_view text, int max)
{
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// Seconds as a plain decimal ("2", "0.2", ".5"), to the millisecond: further digits are cut.
std::optional<std::chrono::milliseconds> seconds(std::string_view text)
{
    // Without a dot, find gives npos and substr(0, npos) is the whole text. A second dot ends up
    // in the fraction, where the digit test refuses it.
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Nine whole digits and three of milliseconds stay below 10^12, so the sum below cannot
    // overflow. Leading zeros count towards the nine.
    constexpr std::size_t kWholeDigits = 9; // up to some 30 years
    // A lone "." has no digits on either side and is refused, while "2." and ".5" pass. Signs and
    // exponents fail the digit test.
    if (whole.size() + fraction.size() == 0 || whole.size() > kWholeDigits || !digits(whole) || !digits(fraction))
        return std::nullopt;
    long long ms = 0;
    for (const char c : whole)
        ms = ms * 10 + (c - '0');
    // Three more decimal places always follow, missing ones as zeros: "1.5" goes 1, 15, 150, 1500,
    // and "0.2349" ends at 234.
    for (std::size_t i = 0; i < 3; ++i)
        ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    return std::chrono::milliseconds(ms);
}

Parsed refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// What the options said beyond the fields of Options.
struct Seen {
    bool listUsb = false;
    bool kinds = false;
    bool discover = false;
    bool discoverOption = false; // --timeout or --json
    bool capture = false;
    bool captureOption = false; // --invert, --name, --dir, --format, --query, --count or --interval
    std::optional<std::string> resource; // read once the options are in, for a refusal that says why
};

// apply is a plain function pointer, so the table's lambdas capture nothing and work only on the
// Options and Seen they are handed.
struct OptionSpec {
    std::string_view name;
    bool takesValue;
    std::string_view refusal;                                        // for a missing or refused value
    bool (*apply)(Options& o, Seen& seen, const std::string& value); // false: value refused
};

const OptionSpec kOptions[] = {
    {"--list-usb", false, "", [](Options&, Seen& s, const std::string&) { return s.listUsb = true; }},
    {"--kinds", false, "", [](Options&, Seen& s, const std::string&) { return s.kinds = true; }},
    {"--discover", false, "", [](Options&, Seen& s, const std::string&) { return s.discover = true; }},
    {"--timeout", true, "--timeout needs a number of seconds from 0.1 to 60, such as 1.5",
     [](Options& o, Seen& s, const std::string& v) {
         const auto limit = seconds(v);
         o.searchLimit = limit.value_or(o.searchLimit);
         return s.discoverOption = limit && *limit >= std::chrono::milliseconds(100) && *limit <= std::chrono::seconds(60);
     }},
    {"--json", false, "", [](Options& o, Seen& s, const std::string&) { return o.json = s.discoverOption = true; }},
    {"--no-reply", false, "", [](Options& o, Seen&, const std::string&) { return o.noReply = true; }},
    {"--debug", false, "", [](Options& o, Seen&, const std::string&) { return o.debug = true; }},
    {"--quiet", false, "", [](Options& o, Seen&, const std::string&) { return o.quiet = true; }},
    {"--tcp", true,
     "--tcp needs HOST[:PORT]: an IPv4 address, a host name or an IPv6 address in brackets ([::1]:5025), and a port"
     " from 0 to 65535",
     [](Options& o, Seen&, const std::string& v) {
         // Only a port after the host (or after an IPv6 address's bracket) names one.
         o.tcpPortGiven = v.starts_with('[') ? v.find("]:") != std::string::npos : v.find(':') != std::string::npos;
         return (o.tcp = link::net::parseHostPort(v, instrument::kDefaultTcpPort)).has_value();
     }},
    {"--resource", true, "--resource needs a VISA resource string such as TCPIP0::192.168.1.20::inst0::INSTR",
     [](Options&, Seen& s, const std::string& v) {
         s.resource = v;
         return true;
     }},
    {"--usb", true, "--usb needs an index from 0 up",
     [](Options& o, Seen&, const std::string& v) { return (o.usbIndex = number(v, 1 << 30)).has_value(); }},
    {"--capture", false, "", [](Options&, Seen& s, const std::string&) { return s.capture = true; }},
    {"--invert", false, "", [](Options& o, Seen& s, const std::string&) { return o.invert = s.captureOption = true; }},
    {"--name", true, "--name needs a file name or a name pattern without its extension",
     [](Options& o, Seen& s, const std::string& v) {
         o.captureName = v;
         return s.captureOption = !v.empty();
     }},
    {"--format", true, "--format needs png or bmp",
     [](Options& o, Seen& s, const std::string& v) {
         o.format = v == "png" ? capture::ImageFormat::Png : capture::ImageFormat::Bmp;
         return s.captureOption = v == "png" || v == "bmp";
     }},
    {"--query", true, "--query needs the instrument's screen query, one line of text such as :display:data?",
     [](Options& o, Seen& s, const std::string& v) {
         o.query = v;
         return s.captureOption = instrument::usableQuery(v);
     }},
    {"--dir", true, "--dir needs a directory",
     [](Options& o, Seen& s, const std::string& v) {
         o.captureDir = v;
         return s.captureOption = !v.empty();
     }},
    {"--count", true, "--count needs a whole number of captures from 0 up (0: until interrupted)",
     [](Options& o, Seen& s, const std::string& v) {
         const auto n = number(v, 1 << 30);
         o.count = n.value_or(o.count);
         return s.captureOption = n.has_value();
     }},
    {"--interval", true, "--interval needs a number of seconds from 0 up, such as 0.2 or 2",
     [](Options& o, Seen& s, const std::string& v) {
         const auto wait = seconds(v);
         o.interval = wait.value_or(o.interval);
         return s.captureOption = wait.has_value();
     }},
    {"--block", true, "--block needs a file name (- for standard output)",
     [](Options& o, Seen&, const std::string& v) {
         o.blockFile = v;
         return true;
     }},
};

} // namespace

Parsed parseArgs(const std::vector<std::string>& argv)
{
    Options o;
    if (argv.size() == 1 && (argv[0] == "--help" || argv[0] == "--version")) {
        o.mode = argv[0] == "--help" ? Options::Mode::Help : Options::Mode::Version;
        return {o, {}};
    }
    Seen seen;
    std::size_t i = 0;
    for (; i < argv.size() && argv[i].size() > 1 && argv[i].starts_with("--"); ++i) {
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [&](const OptionSpec& s) { return s.name == argv[i]; });
        if (option == std::end(kOptions))
            return refuse("unknown option " + argv[i]);
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= argv.size())
                return refuse(std::string(option->refusal));
            value = argv[++i];
        }
        if (!option->apply(o, seen, value))
            return refuse(std::string(option->refusal));
    }
    if (seen.resource) {
        auto resource = link::parseResource(*seen.resource);
        if (!resource)
            return refuse("--resource " + *seen.resource + ": " + resource.detail);
        o.resource = std::move(resource.value);
    }
    // A name is text; bytes that are not UTF-8 could be no file name on Windows.
    if (o.captureName && !text::isUtf8(*o.captureName))
        return refuse("--name is not UTF-8 text");
    if (seen.kinds) {
        if (i != argv.size() || seen.listUsb || o.tcp || o.usbIndex || o.resource || o.blockFile || o.noReply
            || seen.capture || seen.captureOption || seen.discover || seen.discoverOption)
            return refuse("--kinds takes no other option or command");
        o.mode = Options::Mode::Kinds;
        return {o, {}};
    }
    if (seen.listUsb) {
        if (i != argv.size() || o.tcp || o.usbIndex || o.resource || o.blockFile || o.noReply || seen.capture
            || seen.captureOption || seen.discover || seen.discoverOption)
            return refuse("--list-usb takes no other option or command");
        o.mode = Options::Mode::ListUsb;
        return {o, {}};
    }
    if (seen.discover) {
        if (i != argv.size() || o.tcp || o.usbIndex || o.resource || o.blockFile || o.noReply || seen.capture
            || seen.captureOption)
            return refuse("--discover takes only --timeout, --json and --debug");
        o.mode = Options::Mode::Discover;
        return {o, {}};
    }
    if (seen.discoverOption)
        return refuse("--timeout and --json go with --discover");
    if (int(o.tcp.has_value()) + int(o.usbIndex.has_value()) + int(o.resource.has_value()) != 1)
        return refuse("give exactly one of --tcp, --usb and --resource");
    if (seen.capture) {
        if (i != argv.size() || o.blockFile || o.noReply)
            return refuse("--capture takes no command, --block or --no-reply");
        o.mode = Options::Mode::Capture;
        return {o, {}};
    }
    if (seen.captureOption)
        return refuse("--invert, --name, --dir, --format, --query, --count and --interval go with --capture");
    if (o.blockFile && o.noReply)
        return refuse("--block and --no-reply exclude each other");
    if (i == argv.size())
        return refuse("no command given");
    o.command = argv[i];
    o.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
    return {o, {}};
}

std::string usage()
{
    return "vorn-scpi talks to an oscilloscope of any maker: it sends SCPI commands, prints the replies and\n"
           "captures the screen (BMP, PNG or JPEG), over a raw SCPI socket, VXI-11 or USB (USBTMC, or the two\n"
           "families' raw endpoints; on Windows also VISA), and finds instruments on the network.\n"
           "usage: vorn-scpi --list-usb\n"
           "       vorn-scpi --kinds\n"
           "       vorn-scpi --discover [--timeout SECONDS] [--json]\n"
           "       vorn-scpi --help | --version\n"
           "       vorn-scpi (--tcp HOST[:PORT] | --usb INDEX | --resource RES) [--block FILE] [--no-reply] [--debug]"
           " [--quiet] COMMAND [ARG...]\n"
           "       vorn-scpi (--tcp HOST[:PORT] | --usb INDEX | --resource RES) --capture [--invert] [--format png|bmp]"
           " [--query TEXT] [--name PATTERN] [--dir DIR] [--count N] [--interval SECONDS] [--debug] [--quiet]\n"
           "  HOST is an IPv4 address, a host name or an IPv6 address in brackets; PORT defaults to "
           + std::to_string(instrument::kDefaultTcpPort)
           + ". Without one, an instrument\n"
             "  that refuses that port but answers VXI-11 is reached over VXI-11. INDEX is a position\n"
             "  of --list-usb, which prints each USB instrument's index, name and resource string.\n"
             "  RES is a VISA resource string: TCPIP[board]::HOST[::LAN device name]::INSTR for VXI-11\n"
             "  (device inst0 when not given), TCPIP[board]::HOST::hislipN[,PORT]::INSTR for HiSLIP\n"
             "  (port 4880 when not given), TCPIP[board]::HOST::PORT::SOCKET for a raw socket,\n"
             "  USB[board]::VID::PID::SERIAL[::INTERFACE]::INSTR for USBTMC,\n"
             "  USB[board]::VID::PID::SERIAL::RAW for the two families' raw USB endpoints.\n"
             "  Prints the text reply; --block writes the data bytes of a block reply to FILE\n"
             "  (- for standard output); --no-reply reads nothing. A failure is one line on standard\n"
             "  error; --debug adds every step of the link there.\n"
             "  --capture saves the screen as a BMP (.bmp), or with --format png as a PNG (.png) of\n"
             "  the same pixels (a screen that cannot be one is saved as the BMP), named\n"
             "  VORN-YYYY-MM-DD-hh-mm-ss in DIR (default: the current directory), numbered -2, -3,\n"
             "  ... rather than replacing a file, or PATTERN, replacing it; inverted from byte 65\n"
             "  on with --invert. Prints the full path of the file written.\n"
             "  The screen is asked as the instrument's kind says (its *IDN? reply, asked once):\n"
             "  --kinds prints the kinds in effect, built in and from kinds.ini beside the window's\n"
             "  serial.ini, in that file's format; an instrument of no known kind gets :display:data?.\n"
             "  --query TEXT sends TEXT instead, whatever the kind. What the reply is\n"
             "  decides the file: a BMP as above; a PNG saved as PNG (--invert inverts its pixels);\n"
             "  a JPEG saved as .jpg as it came (not inverted); anything else saved as .bin. A PNG\n"
             "  written holds texts: Source (the *IDN? reply), Creation Time and Software.\n"
             "  PATTERN may hold {maker}, {model} and {serial} (the instrument's *IDN? reply, asked\n"
             "  once; \"unknown\" where it gives none), {date} (YYYY-MM-DD), {time} (hh-mm-ss) and\n"
             "  {n} (the capture's number, from 1); any other text stays as typed. A name that\n"
             "  cannot be a file name once filled in gives the time-stamped name.\n"
             "  --count N takes N captures on one link (default 1; 0: until interrupted), each\n"
             "  --interval SECONDS (default 0) after the start of the one before, and prints each\n"
             "  path as its file is saved. In a series no file replaces another: PATTERN is\n"
             "  numbered too. A failed capture is reported and the series goes on, on a link\n"
             "  opened again if the failure closed it.\n"
             "  While a block arrives, a terminal on standard error shows how much has come\n"
             "  (\"receiving 3.1 MB / 6.2 MB (50%)\"); --quiet leaves it out. Ctrl+C (or SIGTERM)\n"
             "  gives up the link within a moment and writes no file for the capture under way;\n"
             "  it ends a series.\n"
             "  --discover searches the local network (VXI-11 and mDNS on every IPv4 interface) for\n"
             "  instruments for --timeout SECONDS (default 1.5), and prints one line per instrument,\n"
             "  by address: ADDRESS:PORT, maker, model and serial (from *IDN?, asked on the raw port\n"
             "  and over VXI-11), how it was found, and the resource string of the link that answered;\n"
             "  --json prints them as a JSON array instead. Exit status 1 when none was found.\n"
             "  Exit status: 0 success, 1 link or read failure (in a series: any capture failed),\n"
             "  2 bad usage, 130 interrupted (but with --count 0, where an interrupt is the\n"
             "  planned end: 0, or 1 if any capture failed).\n";
}

std::string badUsage(const std::string& reason) { return "vorn-scpi: " + reason + "\ntry vorn-scpi --help\n"; }

} // namespace vorn::cli

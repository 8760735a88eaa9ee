#include "cli/cli_args.h"

#include "core/instrument.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace vorn::cli {
namespace {

std::optional<int> number(std::string_view text, int max)
{
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// The window's grammar for the address and the port, digits of any script included.
std::optional<net::TcpEndpoint> hostPort(const std::string& text)
{
    const std::u32string points = text::utf8ToCodePoints(text);
    const std::u32string_view all(points);
    const auto colon = all.rfind(U':');
    const auto address = net::parseAddress(all.substr(0, colon));
    const auto port = colon == std::u32string_view::npos ? std::optional<std::uint16_t>(instrument::kDefaultTcpPort)
                                                         : net::parsePort(all.substr(colon + 1));
    if (!address || !port)
        return std::nullopt;
    return net::TcpEndpoint{*address, *port};
}

Parsed refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// What the options said beyond the fields of Options.
struct Seen {
    bool listUsb = false;
    bool capture = false;
    bool captureOption = false; // --invert, --name, --dir or --format
};

struct OptionSpec {
    std::string_view name;
    bool takesValue;
    std::string_view refusal;                                        // for a missing or refused value
    bool (*apply)(Options& o, Seen& seen, const std::string& value); // false: value refused
};

const OptionSpec kOptions[] = {
    {"--list-usb", false, "", [](Options&, Seen& s, const std::string&) { return s.listUsb = true; }},
    {"--no-reply", false, "", [](Options& o, Seen&, const std::string&) { return o.noReply = true; }},
    {"--debug", false, "", [](Options& o, Seen&, const std::string&) { return o.debug = true; }},
    {"--quiet", false, "", [](Options& o, Seen&, const std::string&) { return o.quiet = true; }},
    {"--tcp", true, "--tcp needs HOST[:PORT]: an IPv4 address and a port from 0 to 65535",
     [](Options& o, Seen&, const std::string& v) { return (o.tcp = hostPort(v)).has_value(); }},
    {"--usb", true, "--usb needs an index from 0 up",
     [](Options& o, Seen&, const std::string& v) { return (o.usbIndex = number(v, 1 << 30)).has_value(); }},
    {"--capture", false, "", [](Options&, Seen& s, const std::string&) { return s.capture = true; }},
    {"--invert", false, "", [](Options& o, Seen& s, const std::string&) { return o.invert = s.captureOption = true; }},
    {"--name", true, "--name needs a file name without .bmp",
     [](Options& o, Seen& s, const std::string& v) {
         o.captureName = v;
         return s.captureOption = !v.empty();
     }},
    {"--format", true, "--format needs png or bmp",
     [](Options& o, Seen& s, const std::string& v) {
         o.format = v == "png" ? capture::ImageFormat::Png : capture::ImageFormat::Bmp;
         return s.captureOption = v == "png" || v == "bmp";
     }},
    {"--dir", true, "--dir needs a directory",
     [](Options& o, Seen& s, const std::string& v) {
         o.captureDir = v;
         return s.captureOption = !v.empty();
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
    if (seen.listUsb) {
        if (i != argv.size() || o.tcp || o.usbIndex || o.blockFile || o.noReply || seen.capture || seen.captureOption)
            return refuse("--list-usb takes no other option or command");
        o.mode = Options::Mode::ListUsb;
        return {o, {}};
    }
    if (o.tcp.has_value() == o.usbIndex.has_value())
        return refuse("give exactly one of --tcp and --usb");
    if (seen.capture) {
        if (i != argv.size() || o.blockFile || o.noReply)
            return refuse("--capture takes no command, --block or --no-reply");
        o.mode = Options::Mode::Capture;
        return {o, {}};
    }
    if (seen.captureOption)
        return refuse("--invert, --name, --dir and --format go with --capture");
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
    return "usage: vorn-scpi --list-usb\n"
           "       vorn-scpi --help | --version\n"
           "       vorn-scpi (--tcp HOST[:PORT] | --usb INDEX) [--block FILE] [--no-reply] [--debug] [--quiet]"
           " COMMAND [ARG...]\n"
           "       vorn-scpi (--tcp HOST[:PORT] | --usb INDEX) --capture [--invert] [--name NAME] [--dir DIR]"
           " [--format png|bmp] [--quiet]\n"
           "  HOST is an IPv4 address; PORT defaults to "
           + std::to_string(instrument::kDefaultTcpPort)
           + ". INDEX is a position of --list-usb.\n"
             "  Prints the text reply; --block writes the data bytes of a block reply to FILE\n"
             "  (- for standard output); --no-reply reads nothing. Diagnostics go to standard error.\n"
             "  --capture saves the screen as VORN-YYYY-MM-DD-hh-mm-ss.bmp in DIR (default: the\n"
             "  current directory), numbered -2, -3, ... rather than replacing a file, or as\n"
             "  NAME.bmp, replacing it; inverted from byte 65 on with --invert. --format png saves\n"
             "  the same pixels as a PNG (.png) instead; a screen that cannot be one is saved as\n"
             "  the BMP. Prints the full path of the file written.\n"
             "  While a block arrives, a terminal on standard error shows how much has come\n"
             "  (\"receiving 3.1 MB / 6.2 MB (50%)\"); --quiet leaves it out. Ctrl+C (or SIGTERM)\n"
             "  gives up the link within a moment and writes no file.\n"
             "  Exit status: 0 success, 1 link or read failure, 2 bad usage, 130 interrupted.\n";
}

} // namespace vorn::cli

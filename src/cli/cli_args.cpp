#include "cli/cli_args.h"

#include <charconv>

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

std::optional<std::pair<std::string, int>> hostPort(const std::string& text)
{
    const auto colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
    const auto port = colon == std::string::npos ? std::optional<int>(kDefaultTcpPort)
                                                 : number(std::string_view(text).substr(colon + 1), 65535);
    if (host.empty() || !port)
        return std::nullopt;
    return std::pair{host, *port};
}

Parsed refuse(std::string why) { return {std::nullopt, std::move(why)}; }

} // namespace

Parsed parseArgs(const std::vector<std::string>& argv)
{
    Options o;
    std::size_t i = 0;
    auto next = [&]() -> std::optional<std::string> {
        if (i + 1 >= argv.size())
            return std::nullopt;
        return argv[++i];
    };
    bool listUsb = false;
    bool capture = false;
    bool captureOption = false;
    for (; i < argv.size() && argv[i].size() > 1 && argv[i].starts_with("--"); ++i) {
        const std::string& a = argv[i];
        if (a == "--list-usb") {
            listUsb = true;
        } else if (a == "--no-reply") {
            o.noReply = true;
        } else if (a == "--debug") {
            o.debug = true;
        } else if (a == "--tcp") {
            const auto v = next();
            if (!v || !(o.tcp = hostPort(*v)))
                return refuse("--tcp needs HOST[:PORT] with a port from 0 to 65535");
        } else if (a == "--usb") {
            const auto v = next();
            if (!v || !(o.usbIndex = number(*v, 1 << 30)))
                return refuse("--usb needs an index from 0 up");
        } else if (a == "--capture") {
            capture = true;
        } else if (a == "--invert") {
            o.invert = captureOption = true;
        } else if (a == "--name") {
            if (!(o.captureName = next()) || o.captureName->empty())
                return refuse("--name needs a file name without .bmp");
            captureOption = true;
        } else if (a == "--dir") {
            const auto v = next();
            if (!v || v->empty())
                return refuse("--dir needs a directory");
            o.captureDir = *v;
            captureOption = true;
        } else if (a == "--block") {
            if (!(o.blockFile = next()))
                return refuse("--block needs a file name (- for standard output)");
        } else {
            return refuse("unknown option " + a);
        }
    }
    if (listUsb) {
        if (i != argv.size() || o.tcp || o.usbIndex || o.blockFile || o.noReply || capture || captureOption)
            return refuse("--list-usb takes no other option or command");
        o.mode = Options::Mode::ListUsb;
        return {o, {}};
    }
    if (o.tcp.has_value() == o.usbIndex.has_value())
        return refuse("give exactly one of --tcp and --usb");
    if (capture) {
        if (i != argv.size() || o.blockFile || o.noReply)
            return refuse("--capture takes no command, --block or --no-reply");
        o.mode = Options::Mode::Capture;
        return {o, {}};
    }
    if (captureOption)
        return refuse("--invert, --name and --dir go with --capture");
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
           "       vorn-scpi (--tcp HOST[:PORT] | --usb INDEX) [--block FILE] [--no-reply] [--debug]"
           " COMMAND [ARG...]\n"
           "       vorn-scpi (--tcp HOST[:PORT] | --usb INDEX) --capture [--invert] [--name NAME] [--dir DIR]\n"
           "  HOST is an IPv4 address; PORT defaults to 5025. INDEX is a position of --list-usb.\n"
           "  Prints the text reply; --block writes the data bytes of a block reply to FILE\n"
           "  (- for standard output); --no-reply reads nothing. Diagnostics go to standard error.\n"
           "  --capture saves the screen as VORN-YYYY-MM-DD-hh-mm-ss.bmp in DIR (default: the\n"
           "  current directory), numbered -2, -3, ... rather than replacing a file, or as\n"
           "  NAME.bmp, replacing it; inverted from byte 65 on with --invert. Prints the full\n"
           "  path of the file written.\n"
           "  Exit status: 0 success, 1 link or read failure, 2 bad usage.\n";
}

} // namespace vorn::cli

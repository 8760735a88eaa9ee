// vorn-scpi: one SCPI command, captures of the screen, or the instruments on the USB bus or
// the network, from the command line.

#include "cli/cli_args.h"
#include "cli/discovery_output.h"
#include "cli/interrupt.h"
#include "cli/progress_line.h"
#include "cli/terminal.h"
#include "core/capture/capture.h"
#include "core/capture/session.h"
#include "core/diag.h"
#include "core/failure_text.h"
#include "core/files/namepattern.h"
#include "core/files/utf8path.h"
#include "core/instrument/kinds.h"
#include "core/link/connection.h"
#include "core/link/factory.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "platform/guarded.h"
#include "vorn/version.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using vorn::cli::Options;
using vorn::cli::ProgressLine;
using vorn::platform::writeText;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// 128 plus 2, the number of SIGINT. A job given up by SIGTERM ends with the same status, because
// the handler passes on no signal number.
constexpr int kInterrupted = 130; // the shell's status for a program ended by Ctrl+C

int failed(vorn::Failure why) { return why == vorn::Failure::Cancelled ? kInterrupted : kFailed; }

bool print(const std::string& text, const std::string& what = "the output")
{
    return vorn::platform::writeOutput("vorn-scpi", text, what);
}

int listUsb()
{
    const auto found = vorn::link::usbInstruments();
    std::string lines;
    for (std::size_t i = 0; i < found.size(); ++i)
        lines += std::to_string(i) + " " + vorn::link::linkText(found[i]) + "  "
                 + vorn::link::resourceText(vorn::link::resourceOf(found[i]))
                 + (vorn::link::needsDriver(found[i]) ? "  (needs the WinUSB driver)" : "") + "\n";
    return print(lines) ? kOk : kFailed;
}

std::filesystem::path userKindsFile() { return vorn::platform::userFile(vorn::instrument::kKindsFile); }

// The kinds in effect; what of the user's file was not used goes to standard error.
std::vector<vorn::instrument::Kind> kindsInEffect(const std::filesystem::path& file)
{
    vorn::instrument::KindTable table = vorn::instrument::kindsInEffect(file);
    for (const std::string& line : table.notices)
        vorn::diag::notice(line);
    return std::move(table.kinds);
}

int listKinds()
{
    const std::filesystem::path file = userKindsFile();
    std::error_code error;
    const bool there = !file.empty() && std::filesystem::exists(file, error);
    const std::string own = file.empty() ? "none" : vorn::files::utf8FromPath(file) + (there ? "" : " (not there)");
    return print("# instrument kinds in effect; the user's file: " + own + "\n\n"
                 + vorn::instrument::kindsText(kindsInEffect(file)))
               ? kOk
               : kFailed;
}

// The instruments on the network, or why there are none.
int discover(const Options& o)
{
    // Declared before the guard and so destroyed after it: the handler never holds a pointer to a
    // dead flag. capture() and command() keep the same order.
    vorn::CancelFlag cancel;
    const vorn::cli::CancelOnInterrupt interrupt(cancel);
    const auto findings = vorn::discovery::search(o.searchLimit, &cancel);
    if (!findings) {
        writeText(stderr, "vorn-scpi: " + vorn::describeSearchFailure(findings.why, findings.detail) + "\n");
        return failed(findings.why);
    }
    const auto& found = findings.value.found;
    // Printed even when nothing was found, so that --json gives a script an empty array on
    // standard output; the explanation and the failing status follow below.
    if (!print(o.json ? vorn::cli::discoveryJson(found) : vorn::cli::discoveryLines(found)))
        return kFailed;
    if (!found.empty())
        return kOk;
    writeText(stderr, findings.value.interfaces == 0
                          ? "vorn-scpi: no instrument found: no IPv4 network interface that can broadcast is up\n"
                          : "vorn-scpi: no instrument answered on " + std::to_string(findings.value.interfaces)
                                + (findings.value.interfaces == 1 ? " interface" : " interfaces") + " within "
                                + vorn::secondsText(o.searchLimit)
                                + " (is it on the same subnet, and does a firewall let UDP ports 111 and 5353 through?)\n");
    return kFailed;
}

// Writes the reply where --block asks: into a file, emptied first, or for "-" as bare bytes to
// standard output. Without --block the reply is text and gets a newline. False when the output
// could not be written.
bool writeOut(const Options& o, const std::string& data)
{
    if (o.blockFile && *o.blockFile != "-") {
        std::ofstream file(vorn::files::pathFromUtf8(*o.blockFile), std::ios::binary | std::ios::trunc);
        file.write(data.data(), static_cast<std::streamsize>(data.size()));
        // An open that failed leaves the stream in a failed state, which write and flush keep, so
        // this one test covers opening, writing and flushing.
        return static_cast<bool>(file.flush());
    }
    if (!o.blockFile)
        return writeText(stdout, data + "\n");
    // Windows would otherwise turn each LF byte of the block into CR LF.
    vorn::platform::useBinary(stdout);
    const bool ok = std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
    return std::fflush(stdout) == 0 && ok;
}

// One line on standard error: what failed, and why in plain words.
void report(const std::string& what, vorn::Failure why, const std::string& where, const std::string& detail = {})
{
    writeText(stderr, "vorn-scpi: " + what + ": " + vorn::describeFailure(why, where, detail) + "\n");
}

// The link the options name, and the instrument as the person named it, for the failure lines.
struct Chosen {
    std::optional<vorn::link::Link> link; // nullopt: no instrument at that USB index
    std::string name;
};

Chosen chooseLink(const Options& o)
{
    if (o.resource)
        return {vorn::link::linkOf(*o.resource), vorn::link::resourceText(*o.resource)};
    if (o.tcp) {
        const vorn::link::Link tcp =
            vorn::link::instrumentAt(*o.tcp, vorn::link::net::kDefaultTcpWaits, o.tcpPortGiven);
        return {tcp, vorn::link::linkText(tcp)};
    }
    const auto found = vorn::link::usbInstruments();
    const auto index = static_cast<std::size_t>(*o.usbIndex);
    const std::string name = "USB index " + std::to_string(index);
    if (index >= found.size())
        return {std::nullopt, name};
    return {found[index], name + " (" + vorn::link::linkText(found[index]) + ")"};
}

void reportUnopened(const vorn::Status& opened, const Chosen& chosen)
{
    report("cannot open the link", opened.why, chosen.name, opened.detail);
}

// Opens the link and reports a failure itself, so the caller only has to turn the status into an
// exit code. A missing USB instrument takes the same path as a failed connect.
vorn::Status openLink(vorn::link::Scpiclient& client, const Chosen& chosen)
{
    const vorn::Status opened =
        chosen.link ? vorn::link::connect(client, *chosen.link) : vorn::Status{vorn::Failure::DeviceNotFound};
    if (!opened)
        reportUnopened(opened, chosen);
    return opened;
}

// A block's progress goes to the indicator.
void showProgress(vorn::link::Scpiclient& client, ProgressLine& progress)
{
    client.setProgress([&progress](std::size_t received, std::size_t total) { progress.show(received, total); });
}

// Sleeps until `until`; false as soon as Ctrl+C has given up the link instead.
bool waitUntil(std::chrono::steady_clock::time_point until, const vorn::CancelFlag& cancel)
{
    const auto sleep = [](std::chrono::milliseconds slice) -> std::optional<vorn::Failure> {
        std::this_thread::sleep_for(slice);
        return std::nullopt;
    };
    return vorn::waitInSlices(vorn::timeLeft(until), &cancel, vorn::Failure::None, sleep)
           == vorn::Failure::None;
}

// Tells of a capture that ended without being interrupted: the path on standard output at
// once (a pipe reading it sees each file as it comes), or why there is none. False for none.
bool tell(const vorn::Result<vorn::capture::Shot>& shot, const Chosen& chosen, const Options& o)
{
    if (!shot) {
        const std::string why = vorn::capture::failureText(shot, chosen.name, vorn::files::pathFromUtf8(o.captureDir));
        writeText(stderr, (vorn::capture::savingFailed(shot.why)
                               ? "vorn-scpi: cannot save the screenshot in " + o.captureDir + ": "
                               : std::string("vorn-scpi: the capture failed: "))
                              + why + "\n");
        return false;
    }
    const std::string saved = vorn::files::utf8FromPath(shot.value.file.lexically_normal());
    return print(saved + "\n", "the name of the saved file " + saved);
}

// The window's capture (query, optional inversion, save under its naming rule), --count
// times on one link, one start every --interval. A failure does not end the series; Ctrl+C does.
int capture(const Options& o, ProgressLine& progress)
{
    if (o.captureName && !vorn::files::patternCanBeUsable(*o.captureName)) {
        writeText(stderr, vorn::cli::badUsage("--name may not hold any of \\ / : * ? \" < > | or a control character,"
                                              " end in a dot or a space, or be a device name of Windows (CON, PRN, AUX,"
                                              " NUL, COM1-9, LPT1-9)"));
        return kUsage;
    }
    vorn::CancelFlag cancel;
    const vorn::cli::CancelOnInterrupt interrupt(cancel);
    vorn::link::Scpiclient client(o.debug);
    client.watch(&cancel);
    showProgress(client, progress);
    const Chosen chosen = chooseLink(o);
    if (!chosen.link) {
        reportUnopened({vorn::Failure::DeviceNotFound}, chosen);
        return kFailed;
    }
    vorn::capture::Session session(client, *chosen.link, kindsInEffect(userKindsFile()));
    std::error_code ec;
    const auto dir = std::filesystem::absolute(vorn::files::pathFromUtf8(o.captureDir), ec);
    vorn::capture::Request request{o.invert, o.captureName, ec ? vorn::files::pathFromUtf8(o.captureDir) : dir};
    request.format = o.format;
    request.query = o.query;
    request.software = std::string("vorn-scpi ") + vorn::kVersion;
    request.keepEarlier = o.count != 1;
    const auto count = static_cast<std::uint64_t>(o.count);
    bool anyFailed = false;
    bool cutShort = false;
    std::optional<vorn::Result<vorn::capture::Shot>> givenUp;
    auto started = std::chrono::steady_clock::now();
    for (std::uint64_t n = 1; count == 0 || n <= count; ++n) {
        if (n > 1 && !waitUntil(started + o.interval, cancel)) {
            cutShort = true;
            break;
        }
        started = std::chrono::steady_clock::now();
        auto shot = session.next(request);
        progress.erase();
        if (session.linkFailed()) {
            if ((cutShort = cancel.requested()))
                break;
            reportUnopened(vorn::statusOf(shot), chosen);
            anyFailed = true;
            continue;
        }
        if (shot.why == vorn::Failure::Cancelled) {
            cutShort = true;
            givenUp = std::move(shot);
            break;
        }
        anyFailed = !tell(shot, chosen, o) || anyFailed;
    }
    client.close();
    // After the link's own closing lines, as the last word.
    if (givenUp)
        tell(*givenUp, chosen, o);
    if (cutShort && count != 0)
        return kInterrupted;
    return anyFailed ? kFailed : kOk;
}

int command(const Options& o, ProgressLine& progress)
{
    vorn::CancelFlag cancel;
    const vorn::cli::CancelOnInterrupt interrupt(cancel);
    vorn::link::Scpiclient client(o.debug);
    // Set before the link opens, so that Ctrl+C can also give up a connect under way.
    client.watch(&cancel);
    const Chosen chosen = chooseLink(o);
    if (const vorn::Status opened = openLink(client, chosen); !opened)
        return failed(opened.why);
    showProgress(client, progress);
    // noReply wins over blockFile: with both set, no reply is asked for and writeOut() is skipped.
    const auto ret = o.noReply     ? vorn::link::RET_TYPE::NO_RET
                     : o.blockFile ? vorn::link::RET_TYPE::RAW_BIN
                                   : vorn::link::RET_TYPE::STRING;
    const vorn::link::Arg arg = o.args.empty() ? vorn::link::Arg() : o.args.size() == 1 ? vorn::link::Arg(o.args[0]) : vorn::link::Arg(o.args);
    const auto result = client.run(vorn::link::CMD_TYPE::STR_ARGS, ret, o.command, arg);
    progress.erase();
    client.close();
    if (!result) {
        report("the command or its reply failed", result.why, chosen.name, result.detail);
        return failed(result.why);
    }
    if (!o.noReply && !writeOut(o, result.value)) {
        writeText(stderr, "vorn-scpi: cannot write the reply\n");
        return kFailed;
    }
    return kOk;
}

int run(int argc, char** argv)
{
    const vorn::platform::Arguments args = vorn::platform::arguments(argc, argv);
    const auto parsed = args.error.empty() ? vorn::cli::parseArgs(args.values) : vorn::cli::Parsed{{}, args.error};
    ProgressLine progress(parsed.options && !parsed.options->quiet && vorn::cli::stderrIsTerminal() ? stderr : nullptr);
    // Standard output carries only the reply; a diagnostic line never starts inside the indicator.
    vorn::diag::setSink([&progress](std::string_view line) {
        progress.erase();
        writeText(stderr, std::string(line) + "\n");
    });
    // The link's own lines only with --debug; what changed the outcome always.
    if (!parsed.options || !parsed.options->debug)
        vorn::diag::setLeast(vorn::diag::Level::Notice);
    if (!parsed.options) {
        writeText(stderr, vorn::cli::badUsage(parsed.error));
        return kUsage;
    }
    switch (parsed.options->mode) {
    case Options::Mode::Help:
        return print(vorn::cli::usage()) ? kOk : kFailed;
    case Options::Mode::Version:
        return print(std::string("vorn-scpi ") + vorn::kVersion + "\n") ? kOk : kFailed;
    case Options::Mode::ListUsb:
        return listUsb();
    case Options::Mode::Kinds:
        return listKinds();
    case Options::Mode::Discover:
        return discover(*parsed.options);
    case Options::Mode::Capture:
        return capture(*parsed.options, progress);
    case Options::Mode::Command:
        break;
    }
    return command(*parsed.options, progress);
}

} // namespace

int main(int argc, char** argv)
{
    return vorn::platform::guarded("vorn-scpi", run, argc, argv);
}

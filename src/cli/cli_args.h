#pragma once
// Command line of vorn-scpi, parsed apart from the program so that modes can be added
// and tested without running it.

#include "core/capture/capture.h"
#include "core/instrument/instrument.h"
#include "core/link/net/endpoint.h"
#include "core/link/resource.h"
#include "discovery/search.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorn::cli {

struct Options {
    enum class Mode { ListUsb, Kinds, Discover, Command, Capture, Help, Version };
    Mode mode = Mode::Command;
    std::optional<link::net::TcpEndpoint> tcp;  // --tcp HOST[:PORT]
    bool tcpPortGiven = false;                  // --tcp HOST:PORT: that port and nothing else
    std::optional<link::Resource> resource;     // --resource RES
    std::optional<int> usbIndex;          // --usb INDEX
    std::optional<std::string> blockFile; // --block FILE ("-": standard output)
    bool noReply = false;
    bool debug = false;
    bool quiet = false; // no progress indicator on a terminal
    // --capture: the window's pipeline; the file goes to captureDir under the window's naming rule.
    bool invert = false;
    std::optional<std::string> captureName; // --name PATTERN: its expansion instead of the time-stamped name
    capture::ImageFormat format = capture::ImageFormat::Bmp; // --format png|bmp
    std::optional<std::string> query; // --query TEXT: the screen query; none: as the instrument's kind says
    std::string captureDir = ".";
    int count = 1;                         // --count N: captures on one link; 0: until interrupted
    std::chrono::milliseconds interval{0}; // --interval SECONDS: from the start of one capture to the next
    // --discover: the search for instruments on the network, for at most --timeout SECONDS.
    std::chrono::milliseconds searchLimit = discovery::kDefaultLimit;
    bool json = false; // --json: the instruments found as a JSON array
    std::string command;
    std::vector<std::string> args;
};

// Either options or the reason they are refused.
struct Parsed {
    std::optional<Options> options;
    std::string error;
};

// argv without the program name.
Parsed parseArgs(const std::vector<std::string>& argv);

// The whole help, for --help.
std::string usage();

// What a refused command line prints: the reason, and where the help is, as two lines; the
// help itself would bury the reason.
std::string badUsage(const std::string& reason);

} // namespace vorn::cli

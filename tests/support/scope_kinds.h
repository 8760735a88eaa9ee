#pragma once
// Instruments of other makers, one per built-in kind of the capture: each answers its own
// *IDN? line and only its own commands (any other line gets no answer, as a real instrument
// that does not know it), keeps the files it saves, and sends its screen as its manual says
// (a block, or the bare image). Shared by the simulated oscilloscope, the VXI-11 server and
// the emulated USB instrument (ScopeBehaviour::kind, EmulatedUsbBehaviour::kind), and
// safe to use from their threads at once.

#include "support/scope_commands.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorn::test {

enum class SimKind { InfiniiVision, HcopySdump, RsHmo, RsFile, Siglent, TekHardcopy, TekFile };

// The names vorn-scope-sim --kind takes, in SimKind's order.
inline constexpr const char* kSimKindNames = "keysight, sdump, rs-hmo, rs-file, siglent, tek-hardcopy, tek-file";
std::optional<SimKind> simKindNamed(std::string_view name);

class KindInstrument {
public:
    explicit KindInstrument(SimKind kind);

    SimKind kind() const { return kind_; }
    std::string_view identity() const;
    // The file its screen is: the screen BMP for Siglent, its PNG for the others.
    const std::string& image() const;
    // ".bmp" or ".png".
    std::string_view extension() const;

    // The answer to one command line (without its LF); nullopt for none.
    std::optional<ScopeReply> answer(std::string_view line);
    // Whether the line asks for the screen (or the file that holds it).
    bool asksScreen(std::string_view line) const;
    // The files it holds now.
    std::set<std::string> files() const;
    // Whether it holds none within 5 s: a delete goes without a reply, so the instrument
    // takes it a moment after it was sent.
    bool holdsNoFileSoon() const;

private:
    void erase(const std::string& file); // under the lock

    SimKind kind_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool png_ = false;  // its format command came
    std::string name_;  // R&S: MMEMory:NAME
    std::set<std::string> files_;
};

} // namespace vorn::test

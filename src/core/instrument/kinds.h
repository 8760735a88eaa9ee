#pragma once
// Instrument kinds: which instruments a capture recognises by their *IDN? answer, and what
// it sends them for the screen. The built-in table is text in the format of the user's own
// file (kinds.ini, beside serial.ini), so that a user adds or overrides a kind without a
// new build, and `vorn-scpi --kinds` prints the table in effect in that same format.
//
// The format: "#" or ";" starts a comment line; "[name]" starts a kind; then "key = value"
// lines:
//   maker, model  patterns for the answer's first two fields: "*" any text, "?" one
//                 character, "|" between alternatives, any letter case (both required)
//   setup         a command sent first, without a reply; one line each, in order
//   wait          a query whose answer is awaited after the setup (such as *OPC?)
//   query         the query whose reply is the screen (required)
//   file          the file the kind saves on the instrument; "{file}" in the commands
//   delete        the command that deletes it afterwards, also when the capture failed

#include "core/instrument/identity.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::instrument {

struct Kind {
    std::string name{};
    std::string maker{};
    std::string model{};
    std::vector<std::string> setup{};
    std::string wait{};
    std::string query{};
    std::string file{};
    std::string remove{}; // "delete"
    std::string origin{}; // "built in", or the user's file and line
    friend bool operator==(const Kind&, const Kind&) = default;
};

// What a capture of that kind sends, "{file}" filled in.
struct ScreenSteps {
    std::vector<std::string> setup{};
    std::string wait{};
    std::string query{};
    std::string remove{};
    friend bool operator==(const ScreenSteps&, const ScreenSteps&) = default;
};

inline constexpr std::string_view kKindsFile = "kinds.ini";
inline constexpr std::string_view kBuiltIn = "built in";

struct KindTable {
    std::vector<Kind> kinds;
    std::vector<std::string> notices; // lines that were not used, and why
};

// The table in the program.
std::string_view builtInKindsText();
const std::vector<Kind>& builtInKinds();

// The kinds of `text`; origin names where it came from ("built in", or the file, to which
// each kind's line number is added). A line that cannot be read, or a kind without maker,
// model or query, is left out with a notice.
KindTable parseKinds(std::string_view text, std::string_view origin);

// The built-in kinds with the user's file's: a kind of the same name (any letter case)
// replaces the built-in one in its place, the others come first, so that they win for an
// instrument both would take. A missing file adds nothing; one that cannot be read, a notice.
KindTable kindsInEffect(const std::filesystem::path& userFile);

// The first kind whose patterns match the identity's maker and model; null for none (the
// built-in table's last row takes any instrument).
const Kind* kindOf(const std::vector<Kind>& kinds, const instrument::Identity& identity);
// Whether the kind takes any instrument: the table's last row, no kind of its own.
bool takesAny(const Kind& kind);

ScreenSteps stepsOf(const Kind& kind);

// The kinds in the file's format, each after a comment that names where it came from.
std::string kindsText(const std::vector<Kind>& kinds);

// Whether `text` matches one of the pattern's alternatives.
bool matchesPattern(std::string_view pattern, std::string_view text);

} // namespace vorn::instrument

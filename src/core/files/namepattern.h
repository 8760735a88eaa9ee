#pragma once
// A custom screenshot name with fields filled in per capture: {maker}, {model} and
// {serial} from the instrument's identity, {date} (YYYY-MM-DD) and {time} (hh-mm-ss, no
// colons: file names cannot hold them) from the capture's local time, {n} the capture's
// number in a series from 1. Any other text, an unknown {word} or a lone brace included,
// stays as typed. The result is a custom name like any other: files::screenshotName
// still decides whether it can be used.

#include "core/instrument/identity.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::files {

struct PatternFields {
    std::optional<instrument::Identity> identity; // nullopt: every instrument field is "unknown"
    std::tm localTime{};
    std::uint64_t number = 1;
};

std::string expandPattern(std::string_view pattern, const PatternFields& fields);

// True when the pattern holds {maker}, {model} or {serial}: only then is the identity
// worth its query (a round trip, the reply limit on an instrument that does not answer).
bool needsIdentity(std::string_view pattern);

// False when no expansion can give a usable file name (files::usableFileName): the text
// around the fields already breaks the rule (a "/", a trailing dot, "CON.{n}", ...). A
// true pattern may still give an unusable name with some values (an identity holding
// "/"); the save then falls back to the time-stamped name.
bool patternCanBeUsable(std::string_view pattern);

} // namespace vorn::files

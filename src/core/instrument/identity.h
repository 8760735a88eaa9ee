#pragma once
// Who the instrument says it is, for names that carry it: the first three fields of its
// "*IDN?" reply.

#include <string>
#include <string_view>

namespace vorn::instrument {

// What stands for a field the instrument did not give.
inline constexpr std::string_view kUnknownField = "unknown";

struct Identity {
    std::string maker = std::string(kUnknownField);
    std::string model = std::string(kUnknownField);
    std::string serial = std::string(kUnknownField);
    friend bool operator==(const Identity&, const Identity&) = default;
};

// The reply's first three comma-separated fields, spaces around each trimmed; a missing
// or empty one is kUnknownField. Anything else in a field is kept as it came: whether it
// can go into a file name is the name check's to say.
Identity parseIdentity(std::string_view reply);

// "maker model serial": the instrument as the window's search list and vorn-scpi --discover
// name it.
std::string identityText(const Identity& identity);

} // namespace vorn::instrument

#pragma once
// Who the instrument says it is, for names that carry it: the first three fields of its
// "*IDN?" reply.

#include "core/link/connection.h"
#include "core/result.h"

#include <string>
#include <string_view>

namespace vorn::link::instrument {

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

// Sends kIdentityQuery and reads its text reply, spaces around it trimmed; blocks as
// Scpiclient::run does (an instrument that does not answer costs the reply limit, and its
// port closes itself). A failed query gives the link's reason with empty text.
Result<std::string> askIdentityAnswer(Scpiclient& client);

// askIdentityAnswer, parsed. A failed query gives the link's reason with an all-unknown
// Identity, and one console line; callers that only want the names can take .value either way.
Result<Identity> askIdentity(Scpiclient& client);

} // namespace vorn::link::instrument

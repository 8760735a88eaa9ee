#pragma once
// Asking an instrument who it is, over whichever link the client holds.

#include "core/instrument/identity.h"
#include "core/link/connection.h"
#include "core/result.h"

#include <string>

namespace vorn::link {

// Sends instrument::kIdentityQuery and reads its text reply, spaces around it trimmed;
// blocks as Scpiclient::run does (an instrument that does not answer costs the reply
// limit, and its port closes itself). A failed query gives the link's reason with empty text.
Result<std::string> askIdentityAnswer(Scpiclient& client);

// askIdentityAnswer, parsed. A failed query gives the link's reason with an all-unknown
// Identity, and one console line; callers that only want the names can take .value either way.
Result<instrument::Identity> askIdentity(Scpiclient& client);

} // namespace vorn::link

#include "core/link/identify.h"

#include "core/diag.h"
#include "core/instrument/instrument.h"
#include "core/text.h"

namespace vorn::link {

Result<std::string> askIdentityAnswer(Scpiclient& client)
{
    RunResult reply = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, instrument::kIdentityQuery);
    if (!reply)
        return {reply.why, {}, std::move(reply.detail)};
    return std::string(text::trimmed(reply.value));
}

Result<instrument::Identity> askIdentity(Scpiclient& client)
{
    const Result<std::string> reply = askIdentityAnswer(client);
    if (!reply) {
        diag::notice("the instrument gave no identity: maker, model and serial are", instrument::kUnknownField);
        return {reply.why, instrument::Identity{}, reply.detail};
    }
    return instrument::parseIdentity(reply.value);
}

} // namespace vorn::link

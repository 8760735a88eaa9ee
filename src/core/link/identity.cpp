#include "core/link/identity.h"

#include "core/diag.h"
#include "core/link/instrument.h"
#include "core/text.h"

namespace vorn::link::instrument {

using text::trimmed;

Identity parseIdentity(std::string_view reply)
{
    Identity id;
    std::string* const fields[] = {&id.maker, &id.model, &id.serial};
    for (std::string* field : fields) {
        const auto comma = reply.find(',');
        if (const std::string_view text = trimmed(reply.substr(0, comma)); !text.empty())
            *field = text;
        if (comma == std::string_view::npos)
            break;
        reply.remove_prefix(comma + 1);
    }
    return id;
}

std::string identityText(const Identity& identity)
{
    return identity.maker + " " + identity.model + " " + identity.serial;
}

Result<std::string> askIdentityAnswer(Scpiclient& client)
{
    RunResult reply = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, kIdentityQuery);
    if (!reply)
        return {reply.why, {}, std::move(reply.detail)};
    return std::string(trimmed(reply.value));
}

Result<Identity> askIdentity(Scpiclient& client)
{
    const Result<std::string> reply = askIdentityAnswer(client);
    if (!reply) {
        diag::notice("the instrument gave no identity: maker, model and serial are", kUnknownField);
        return {reply.why, Identity{}, reply.detail};
    }
    return parseIdentity(reply.value);
}

} // namespace vorn::link::instrument

#include "core/instrument/identity.h"

#include "core/text.h"

namespace vorn::instrument {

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

} // namespace vorn::instrument

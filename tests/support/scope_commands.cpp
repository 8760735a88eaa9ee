#include "support/scope_commands.h"

#include <algorithm>
#include <cctype>

namespace vorn::test {

ScopeQuery classifyLine(std::string_view line)
{
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    std::string cmd(line);
    std::transform(cmd.begin(), cmd.end(), cmd.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!cmd.empty() && cmd.front() == ':')
        cmd.erase(0, 1);
    if (cmd.find('?') == std::string::npos)
        return ScopeQuery::None;
    if (cmd == "*IDN?")
        return ScopeQuery::Identity;
    if (cmd == "DISPLAY:DATA?" || cmd == "DISP:DATA?")
        return ScopeQuery::Screen;
    return ScopeQuery::Other;
}

std::string blockHeader(std::size_t size)
{
    const std::string digits = std::to_string(size);
    return "#" + std::to_string(digits.size()) + digits;
}

} // namespace vorn::test

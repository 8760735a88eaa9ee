#include "support/scope_commands.h"

#include "support/scope_simulator.h"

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
    // Lines without a question mark, empty ones included, end here as None.
    if (cmd.find('?') == std::string::npos)
        return ScopeQuery::None;
    if (cmd == "*IDN?")
        return ScopeQuery::Identity;
    const auto space = cmd.find(' ');
    // " :disp:data?  png" gives head "DISP:DATA?" and, once its extra space is erased, argument
    // "PNG"; without a space the whole command is the head.
    const std::string head = cmd.substr(0, space);
    std::string argument = space == std::string::npos ? std::string() : cmd.substr(space + 1);
    argument.erase(0, argument.find_first_not_of(' '));
    if (head != "DISPLAY:DATA?" && head != "DISP:DATA?")
        return ScopeQuery::Other;
    if (argument.empty())
        return ScopeQuery::Screen;
    if (argument == "PNG")
        return ScopeQuery::ScreenPng;
    if (argument == "JPEG" || argument == "JPG")
        return ScopeQuery::ScreenJpeg;
    return ScopeQuery::Other;
}

std::string blockHeader(std::size_t size)
{
    const std::string digits = std::to_string(size);
    // The digit count comes before the size: 1234 gives "#41234" and 0 gives "#10".
    return "#" + std::to_string(digits.size()) + digits;
}

bool isScreenQuery(ScopeQuery query)
{
    return query == ScopeQuery::Screen || query == ScopeQuery::ScreenPng || query == ScopeQuery::ScreenJpeg;
}

bool asksScreen(std::string_view line, const ScopeBehaviour& b)
{
    return b.kind ? b.kind->asksScreen(line) : isScreenQuery(classifyLine(line));
}

std::optional<ScopeReply> scopeReply(std::string_view line, const ScopeBehaviour& b)
{
    if (b.kind && !b.silent && !b.reply)
        return b.kind->answer(line);
    const ScopeQuery query = classifyLine(line);
    if (b.silent || query == ScopeQuery::None || (b.nameless && query == ScopeQuery::Identity))
        return std::nullopt;
    if (b.reply)
        return ScopeReply{{}, *b.reply, {}};
    if (query == ScopeQuery::Identity)
        return ScopeReply{{}, b.identity ? std::string_view(*b.identity) : ScopeSimulator::identityLine(), "\n"};
    if (!isScreenQuery(query))
        return std::nullopt;
    const std::string_view body = b.screenBody                      ? std::string_view(*b.screenBody)
                                  : query == ScopeQuery::ScreenPng  ? scopeScreenPng()
                                  : query == ScopeQuery::ScreenJpeg ? scopeScreenJpeg()
                                                                    : scopeScreenBmp();
    return ScopeReply{blockHeader(body.size()), body, b.sendLf ? "\n" : ""};
}

} // namespace vorn::test

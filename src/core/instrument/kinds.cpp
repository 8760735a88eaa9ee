#include "core/instrument/kinds.h"

#include "core/files/utf8path.h"
#include "core/instrument/instrument.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

namespace vorn::instrument {
namespace {

using text::trimmed;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// "*" and "?" over the whole text, any letter case.
bool globMatch(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string filled(std::string_view command, std::string_view file)
{
    std::string out(command);
    constexpr std::string_view kFile = "{file}";
    for (auto at = out.find(kFile); at != std::string::npos; at = out.find(kFile, at + file.size()))
        out.replace(at, kFile.size(), file);
    return out;
}

// Every command a kind sends must go out as exactly one line.
bool sendable(const Kind& kind)
{
    const ScreenSteps steps = stepsOf(kind);
    const auto one = [](const std::string& c) { return c.empty() || instrument::usableQuery(c); };
    return instrument::usableQuery(steps.query) && one(steps.wait) && one(steps.remove)
           && std::all_of(steps.setup.begin(), steps.setup.end(),
                          [](const std::string& c) { return instrument::usableQuery(c); });
}

// The file's keys, in the order a kind is printed; each is one field, or a list of them in
// the order of their lines.
struct Key {
    std::string_view name;
    std::string Kind::*one = nullptr;
    std::vector<std::string> Kind::*many = nullptr;
    bool required = false; // printed even when empty (a kind without it is left out)
};
const Key kKeys[] = {
    {"maker", &Kind::maker, nullptr, true},
    {"model", &Kind::model, nullptr, true},
    {"file", &Kind::file},
    {"setup", nullptr, &Kind::setup},
    {"wait", &Kind::wait},
    {"query", &Kind::query, nullptr, true},
    {"delete", &Kind::remove},
};

} // namespace

bool matchesPattern(std::string_view pattern, std::string_view text)
{
    text = trimmed(text);
    for (std::size_t from = 0;;) {
        const std::size_t bar = pattern.find('|', from);
        if (globMatch(trimmed(pattern.substr(from, bar - from)), text))
            return true;
        if (bar == std::string_view::npos)
            return false;
        from = bar + 1;
    }
}

KindTable parseKinds(std::string_view text, std::string_view origin)
{
    KindTable table;
    const bool builtIn = origin == kBuiltIn;
    const auto where = [&](std::size_t line) {
        return builtIn ? std::string(kBuiltIn) : std::string(origin) + ":" + std::to_string(line);
    };
    std::optional<Kind> kind;
    const auto finish = [&] {
        if (!kind)
            return;
        if (kind->maker.empty() || kind->model.empty() || kind->query.empty())
            table.notices.push_back(kind->origin + ": the kind \"" + kind->name
                                    + "\" is left out: it needs maker, model and query");
        else if (!sendable(*kind))
            table.notices.push_back(kind->origin + ": the kind \"" + kind->name
                                    + "\" is left out: each command must be one line of text");
        else
            table.kinds.push_back(std::move(*kind));
        kind.reset();
    };
    std::size_t number = 0;
    for (std::size_t from = 0; from <= text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = trimmed(text.substr(from, end - from));
        from = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        const auto skip = [&](std::string why) { table.notices.push_back(where(number + 1) + ": " + why); };
        if (line.front() == '[') {
            finish();
            if (line.back() != ']' || trimmed(line.substr(1, line.size() - 2)).empty()) {
                skip("a kind's name goes between [ and ]");
                continue;
            }
            kind = Kind{.name = std::string(trimmed(line.substr(1, line.size() - 2))), .origin = where(number + 1)};
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            skip("not \"key = value\": " + std::string(line));
            continue;
        }
        if (!kind) {
            skip("a key before the first [kind]");
            continue;
        }
        const std::string key(trimmed(line.substr(0, eq)));
        std::string value = text::validUtf8(trimmed(line.substr(eq + 1)));
        const auto known =
            std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& k) { return k.name == key; });
        if (known == std::end(kKeys))
            skip("unknown key \"" + key + "\"");
        else if (known->one)
            (*kind).*(known->one) = std::move(value);
        else
            ((*kind).*(known->many)).push_back(std::move(value));
    }
    finish();
    return table;
}

const std::vector<Kind>& builtInKinds()
{
    static const std::vector<Kind> kinds = parseKinds(builtInKindsText(), kBuiltIn).kinds;
    return kinds;
}

KindTable kindsInEffect(const std::filesystem::path& userFile)
{
    KindTable table{builtInKinds(), {}};
    std::error_code error;
    if (userFile.empty() || !std::filesystem::exists(userFile, error))
        return table;
    std::ifstream in(userFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        table.notices.push_back(files::utf8FromPath(userFile) + ": cannot be read; the built-in kinds only");
        return table;
    }
    KindTable user = parseKinds(text.str(), files::utf8FromPath(userFile));
    table.notices = std::move(user.notices);
    std::vector<Kind> added;
    for (Kind& kind : user.kinds) {
        const auto same = [&](const Kind& k) { return sameName(k.name, kind.name); };
        if (auto earlier = std::find_if(added.begin(), added.end(), same); earlier != added.end()) {
            table.notices.push_back(kind.origin + ": \"" + kind.name + "\" again; this one is used");
            *earlier = std::move(kind);
        } else if (auto builtIn = std::find_if(table.kinds.begin(), table.kinds.end(), same);
                   builtIn != table.kinds.end()) {
            *builtIn = std::move(kind);
        } else {
            added.push_back(std::move(kind));
        }
    }
    table.kinds.insert(table.kinds.begin(), added.begin(), added.end());
    return table;
}

const Kind* kindOf(const std::vector<Kind>& kinds, const instrument::Identity& identity)
{
    // An instrument whose headers are on answers "*IDN SIGLENT,...": the echo is no maker.
    std::string_view maker = identity.maker;
    if (maker.size() > 5 && sameName(maker.substr(0, 5), "*IDN "))
        maker = trimmed(maker.substr(5));
    for (const Kind& kind : kinds)
        if (matchesPattern(kind.maker, maker) && matchesPattern(kind.model, identity.model))
            return &kind;
    return nullptr;
}

bool takesAny(const Kind& kind) { return kind.maker == "*" && kind.model == "*"; }

ScreenSteps stepsOf(const Kind& kind)
{
    ScreenSteps steps{{}, filled(kind.wait, kind.file), filled(kind.query, kind.file), filled(kind.remove, kind.file)};
    for (const std::string& command : kind.setup)
        steps.setup.push_back(filled(command, kind.file));
    return steps;
}

std::string kindsText(const std::vector<Kind>& kinds)
{
    std::string text;
    for (const Kind& kind : kinds) {
        if (!text.empty())
            text += '\n';
        text += "# " + kind.origin + "\n[" + kind.name + "]\n";
        for (const Key& key : kKeys) {
            const auto line = [&](const std::string& value) { text += std::string(key.name) + " = " + value + "\n"; };
            if (key.many)
                std::for_each((kind.*(key.many)).begin(), (kind.*(key.many)).end(), line);
            else if (key.required || !(kind.*(key.one)).empty())
                line(kind.*(key.one));
        }
    }
    return text;
}

} // namespace vorn::instrument

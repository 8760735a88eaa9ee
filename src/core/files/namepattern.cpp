#include "core/files/namepattern.h"

#include "core/files/filename.h"

#include <array>

namespace vorn::files {
namespace {

enum class Field { Maker, Model, Serial, Date, Time, Number };

struct Named {
    std::string_view token;
    Field field;
};

constexpr std::array<Named, 6> kFields = {{
    {"{maker}", Field::Maker},
    {"{model}", Field::Model},
    {"{serial}", Field::Serial},
    {"{date}", Field::Date},
    {"{time}", Field::Time},
    {"{n}", Field::Number},
}};

bool isInstrumentField(Field f) { return f == Field::Maker || f == Field::Model || f == Field::Serial; }

std::string formatted(const char* format, const std::tm& t)
{
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, format, &t));
}

std::string valueOf(Field f, const PatternFields& fields)
{
    const instrument::Identity id = fields.identity.value_or(instrument::Identity{});
    switch (f) {
    case Field::Maker:
        return id.maker;
    case Field::Model:
        return id.model;
    case Field::Serial:
        return id.serial;
    case Field::Date:
        return formatted("%Y-%m-%d", fields.localTime);
    case Field::Time:
        return formatted("%H-%M-%S", fields.localTime);
    case Field::Number:
        break;
    }
    return std::to_string(fields.number);
}

// Calls onText for the text between fields and onField for each field, in order.
template <typename OnText, typename OnField>
void walk(std::string_view pattern, OnText&& onText, OnField&& onField)
{
    std::size_t done = 0;
    for (std::size_t at = pattern.find('{'); at != std::string_view::npos; at = pattern.find('{', at + 1)) {
        for (const Named& named : kFields) {
            if (pattern.substr(at).starts_with(named.token)) {
                onText(pattern.substr(done, at - done));
                onField(named.field);
                done = at + named.token.size();
                at = done - 1;
                break;
            }
        }
    }
    onText(pattern.substr(done));
}

} // namespace

std::string expandPattern(std::string_view pattern, const PatternFields& fields)
{
    std::string out;
    walk(
        pattern, [&](std::string_view text) { out += text; }, [&](Field f) { out += valueOf(f, fields); });
    return out;
}

bool needsIdentity(std::string_view pattern)
{
    bool needed = false;
    walk(
        pattern, [](std::string_view) {}, [&](Field f) { needed = needed || isInstrumentField(f); });
    return needed;
}

bool patternCanBeUsable(std::string_view pattern)
{
    // Values that cannot make or break a name wherever they stand: no letter that a device
    // name holds ("AUX" has an x), a number of two digits (COM1 is a device, COM10 is not),
    // no dot, space or forbidden character. What still fails is the typed text's doing.
    std::tm epoch{};
    epoch.tm_year = 100;
    epoch.tm_mday = 1;
    return usableFileName(expandPattern(pattern, {instrument::Identity{"z", "z", "z"}, epoch, 10}));
}

} // namespace vorn::files

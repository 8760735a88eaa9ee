// The five entry checks on arbitrary text: the input read as UTF-8 (ill-formed bytes
// become U+FFFD) and as native-endian UTF-16 (unpaired surrogates kept as they are).

#include "quiet.h"
#include "tools/validateutils.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace vorn::tools;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The window checks every prospective text while a value is typed, so each step on the
// way to a complete value must pass the edit-time check.
template <typename Full, typename Input>
void checkTypedPrefixes(const QString& text, Full full, Input input)
{
    if (!full(text))
        return;
    check(input(text));
    for (qsizetype end = 0; end < text.size(); ++end)
        if (!text.at(end).isLowSurrogate())
            check(input(text.first(end)));
}

void checkAll(const QString& text)
{
    checkTypedPrefixes(text, IPV4FullValidate, IPV4InputValidate);
    checkTypedPrefixes(text, IPPORTFullValidate, IPPORTInputValidate);
    check(IPPORTInputValidate(text) == (text.isEmpty() || IPPORTFullValidate(text)));
    IPV4InputValidate(text);
    FileNameInputValidate(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vorn::fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    checkAll(QString::fromUtf8(bytes, qsizetype(size)));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), bytes, units.size() * 2);
    checkAll(QString::fromStdU16String(units));
    return 0;
}

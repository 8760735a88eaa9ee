#include "core/instrument/instrument.h"

#include "core/text.h"

#include <algorithm>

namespace vorn::instrument {

bool usableQuery(std::string_view query)
{
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; };
    return text::isUtf8(query) && query.find_first_not_of(' ') != std::string_view::npos
           && std::none_of(query.begin(), query.end(), control);
}

} // namespace vorn::instrument

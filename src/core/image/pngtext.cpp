#include "core/image/pngtext.h"

#include "core/bigendian.h"
#include "core/image/pngchunks.h"
#include "core/text.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace vorn::image {
namespace {

void appendChunk(std::string& into, std::string_view type, std::string_view data)
{
    be::append32(into, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = into.size();
    into += type;
    into += data;
    const auto* crcd = reinterpret_cast<const Bytef*>(into.data() + typeAt);
    be::append32(into, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), crcd, static_cast<uInt>(4 + data.size()))));
}

std::string withoutControls(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = ' ';
    return text;
}

bool ascii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void appendText(std::string& into, const PngText& t)
{
    std::string text = withoutControls(t.text);
    if (ascii(text) || !text::isUtf8(text)) {
        // Latin-1 holds no characters at 0x80-0x9f.
        for (char& c : text)
            if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xa0)
                c = '?';
        appendChunk(into, "tEXt", t.keyword + '\0' + text);
        return;
    }
    // Not compressed, no language tag, no translated keyword.
    appendChunk(into, "iTXt", t.keyword + std::string("\0\0\0\0\0", 5) + text);
}

} // namespace

Result<std::string> withText(std::string_view png, const std::vector<PngText>& texts)
{
    const auto refuse = [](std::string why) { return failed<std::string>(Failure::Failed, {}, std::move(why)); };
    const auto chunks = pngChunks(png);
    if (!chunks)
        return failed<std::string>(chunks.why, {}, chunks.detail);
    const auto data = std::find_if(chunks.value.begin(), chunks.value.end(),
                                   [](const PngChunk& c) { return c.type == "IDAT"; });
    if (data == chunks.value.end())
        return refuse("the file holds no image data");
    const std::size_t firstData = data->at;
    std::string out(png.substr(0, firstData));
    for (const PngText& t : texts)
        appendText(out, t);
    out += png.substr(firstData);
    return out;
}

} // namespace vorn::image

/*
 * Adds text chunks to a finished PNG without touching its image data. withText walks the chunks
 * from the signature to IEND, checks that they fit in the file and remembers where the first IDAT
 * begins. It returns the bytes before that point, the new text chunks, then the rest unchanged.
 * The helpers pick the chunk type by the text's encoding and frame it with length and CRC.
 */
#include "core/pngtext.h"

#include "core/text.h"

#include <zlib.h>

#include <cstdint>

namespace vorn::image {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::uint32_t kMaxChunk = 0x7fffffff; // PNG's own limit on a chunk's length

std::uint32_t be32(std::string_view d, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(d[at + i]);
    return v;
}

void appendBe32(std::string& into, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        into += static_cast<char>(v >> shift & 0xff);
}

void appendChunk(std::string& into, std::string_view type, std::string_view data)
{
    appendBe32(into, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = into.size();
    into += type;
    into += data;
    // The CRC covers the type and the data but not the length. The pointer is taken after both
    // appends, since growing the string may move its bytes.
    const auto* crcd = reinterpret_cast<const Bytef*>(into.data() + typeAt);
    appendBe32(into, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), crcd, static_cast<uInt>(4 + data.size()))));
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
    // tEXt is Latin-1, so ASCII goes there, and so do bytes that are not valid UTF-8, which are
    // taken as Latin-1. Only valid UTF-8 with non-ASCII characters goes to iTXt.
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
    if (!png.starts_with(kSignature))
        return refuse("not a PNG file");
    std::size_t firstData = 0;
    for (std::size_t at = kSignature.size();;) {
        // 12 bytes are the length, type and CRC fields of an empty chunk. The checks here and
        // below keep at within png.size(), so the subtractions cannot wrap.
        if (png.size() - at < 12)
            return refuse("the file ends before its IEND chunk");
        const std::uint32_t length = be32(png, at);
        if (length > kMaxChunk || png.size() - at - 12 < length)
            return refuse("a chunk runs past the end of the file");
        const std::string_view type = png.substr(at + 4, 4);
        if (type == "IEND")
            break;
        // Offset 0 can mean "none found", since the signature lies there.
        if (type == "IDAT" && firstData == 0)
            firstData = at;
        at += 12 + std::size_t{length};
    }
    if (firstData == 0)
        return refuse("the file holds no image data");
    std::string out(png.substr(0, firstData));
    for (const PngText& t : texts)
        appendText(out, t);
    out += png.substr(firstData);
    return out;
}

} // namespace vorn::image

#include "core/image/imageend.h"

#include "core/bigendian.h"
#include "core/image/bmpformat.h"
#include "core/image/pngchunks.h"
#include "core/littleendian.h"

#include <algorithm>
#include <cstring>

namespace vorn::image {
namespace {

// The info header sizes BMP writers use: OS/2 1.x, Windows 3 and its extensions, OS/2 2.x, V4, V5.
bool knownInfoSize(std::uint32_t size)
{
    return size == 12 || size == bmp::kInfoHeader || size == 52 || size == 56 || size == 64 || size == bmp::kV4Header ||
           size == bmp::kV5Header;
}

bool knownBitCount(std::uint32_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// JPEG markers that stand alone, with no length after them: TEM and the restart markers.
bool standalone(unsigned char marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7); }

constexpr unsigned char kSoi = 0xd8, kEoi = 0xd9, kSos = 0xda;

} // namespace

ImageEnd::State ImageEnd::advance(std::string_view image)
{
    if (state_ != State::More)
        return state_;
    switch (format_) {
    case ScreenFormat::Bmp:
        return state_ = bmp(image);
    case ScreenFormat::Png:
        return state_ = png(image);
    case ScreenFormat::Jpeg:
        return state_ = jpeg(image);
    case ScreenFormat::Unknown:
        break;
    }
    return state_ = bad("not an image");
}

ImageEnd::State ImageEnd::ended(std::size_t at)
{
    end_ = at;
    return State::Ended;
}

ImageEnd::State ImageEnd::bad(std::string why)
{
    why_ = std::move(why);
    return State::Bad;
}

ImageEnd::State ImageEnd::bmp(std::string_view image)
{
    if (stated_ == 0) {
        constexpr std::size_t info = bmp::kFileHeaderBytes;
        if (image.size() < info + 4)
            return State::More;
        const std::uint32_t infoSize = le::read(image, info, 4);
        if (!knownInfoSize(infoSize))
            return bad("a BMP info header of " + std::to_string(infoSize) + " bytes");
        const bool core = infoSize == 12;
        if (image.size() < info + (core ? 12 : 20))
            return State::More;
        const std::uint32_t fileSize = le::read(image, 2, 4);
        const std::uint32_t pixelsAt = le::read(image, bmp::kPixelsOffset, 4);
        const std::int64_t width = core ? le::read(image, info + 4, 2)
                                        : static_cast<std::int32_t>(le::read(image, info + bmp::kWidth, 4));
        const std::int64_t height = core ? le::read(image, info + 6, 2)
                                         : static_cast<std::int32_t>(le::read(image, info + bmp::kHeight, 4));
        const std::uint32_t planes = le::read(image, info + (core ? 8 : bmp::kPlanes), 2);
        const std::uint32_t bits = le::read(image, info + (core ? 10 : bmp::kBitCount), 2);
        const std::uint32_t compression = core ? bmp::kRgb : le::read(image, info + bmp::kCompression, 4);
        if (planes != 1 || !knownBitCount(bits) || width <= 0 || height == 0)
            return bad("a BMP header out of shape");
        if (pixelsAt < info + infoSize || fileSize <= pixelsAt)
            return bad("a BMP whose file size (" + std::to_string(fileSize) + ") leaves no room for its pixels");
        // Uncompressed rows are stated by the header: the file must hold them all.
        if (compression == bmp::kRgb || compression == bmp::kBitfields) {
            const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
            const std::uint64_t pixels = stride * static_cast<std::uint64_t>(height < 0 ? -height : height);
            if (fileSize < pixelsAt + pixels)
                return bad("a BMP whose file size (" + std::to_string(fileSize) + ") is less than its header states (" +
                           std::to_string(pixelsAt + pixels) + ")");
        }
        if (fileSize > kMaxBareImage)
            return bad("a BMP of " + std::to_string(fileSize) + " bytes, more than a screen can be");
        stated_ = fileSize;
    }
    return image.size() >= stated_ ? ended(stated_) : State::More;
}

ImageEnd::State ImageEnd::png(std::string_view image)
{
    if (at_ == 0)
        at_ = kPngSignature.size();
    while (image.size() >= at_ + 8) {
        const std::string_view type = image.substr(at_ + 4, 4);
        if (at_ == kPngSignature.size() && type != "IHDR")
            return bad("a PNG whose first chunk is not IHDR");
        const auto end = pngChunkEnd(image, at_);
        if (!end)
            return bad("a PNG chunk longer than PNG allows");
        if (*end > kMaxBareImage)
            return bad("a PNG of more than " + std::to_string(kMaxBareImage) + " bytes");
        if (type == "IEND")
            return image.size() >= *end ? ended(*end) : State::More;
        at_ = *end;
    }
    return State::More;
}

ImageEnd::State ImageEnd::jpeg(std::string_view image)
{
    if (at_ == 0)
        at_ = 2; // after SOI
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(image[i]); };
    for (;;) {
        if (at_ > kMaxBareImage)
            return bad("a JPEG of more than " + std::to_string(kMaxBareImage) + " bytes");
        if (scanning_) {
            // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte), a restart
            // marker, more 0xFF (fill), or the marker that ends the scan.
            if (at_ >= image.size()) // the scan starts past what has come
                return State::More;
            const void* ff = std::memchr(image.data() + at_, 0xff, image.size() - at_);
            if (!ff) {
                at_ = image.size();
                return State::More;
            }
            at_ = static_cast<std::size_t>(static_cast<const char*>(ff) - image.data());
            if (image.size() < at_ + 2)
                return State::More;
            const unsigned char next = byte(at_ + 1);
            if (next == 0x00 || (next >= 0xd0 && next <= 0xd7))
                at_ += 2;
            else if (next == 0xff)
                at_ += 1;
            else
                scanning_ = false;
            continue;
        }
        if (image.size() < at_ + 2)
            return State::More;
        if (byte(at_) != 0xff)
            return bad("a JPEG segment that does not start with a marker");
        const unsigned char marker = byte(at_ + 1);
        if (marker == 0xff) { // fill before a marker
            at_ += 1;
            continue;
        }
        if (marker == kEoi)
            return ended(at_ + 2);
        if (marker == 0x00 || marker == kSoi)
            return bad("a JPEG marker out of place");
        if (standalone(marker)) {
            at_ += 2;
            continue;
        }
        if (image.size() < at_ + 4)
            return State::More;
        const std::uint32_t length = be::read(image, at_ + 2, 2);
        if (length < 2)
            return bad("a JPEG segment shorter than its length field");
        at_ += 2 + length;
        scanning_ = marker == kSos;
    }
}

} // namespace vorn::image

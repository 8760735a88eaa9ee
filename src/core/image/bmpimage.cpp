#include "core/image/bmpimage.h"

#include "core/image/bmpformat.h"
#include "core/littleendian.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

namespace vorn::image {
namespace {

using namespace bmp;

// Qt's own limit: it reads nothing larger.
constexpr std::uint64_t kMaxPixels = 16384ull * 16384ull;

// A field of the info header.
std::uint32_t info(std::string_view d, std::size_t field, std::size_t bytes)
{
    return le::read(d, kFileHeaderBytes + field, bytes);
}

Result<Pixels> refuse(std::string why) { return failed<Pixels>(Failure::Failed, {}, std::move(why)); }

// One colour channel under a mask, scaled as Qt scales it (a 5-bit channel becomes v * 8),
// kept to its low 8 bits as Qt keeps it.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t scale = 0;

    std::uint8_t of(std::uint32_t c) const { return static_cast<std::uint8_t>(((c & mask) >> shift) * scale); }
};

Channel channel(std::uint32_t mask)
{
    const int shift = mask == 0 ? 0 : std::countr_zero(mask);
    return {mask, shift, static_cast<std::uint32_t>(256 / (std::uint64_t{mask >> shift} + 1))};
}

struct Header {
    std::uint32_t infoSize;
    std::uint32_t width;
    std::uint32_t height;
    bool topDown;
    unsigned bits;
    std::uint32_t compression;
    std::uint32_t colours; // biClrUsed
};

// The headers' facts, or why they are not ones this reader takes.
std::string checkHeader(std::string_view d, Header& h)
{
    if (d.size() < kFileHeaderBytes + 4 || d.substr(0, 2) != "BM")
        return "not a BMP file";
    h.infoSize = info(d, 0, 4);
    if (h.infoSize != kInfoHeader && h.infoSize != kV4Header && h.infoSize != kV5Header)
        return "an info header of " + std::to_string(h.infoSize) + " bytes";
    if (d.size() < kFileHeaderBytes + h.infoSize)
        return "cut off in its header";
    const auto width = static_cast<std::int32_t>(info(d, kWidth, 4));
    const auto height = static_cast<std::int32_t>(info(d, kHeight, 4));
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return "a size of " + std::to_string(width) + " x " + std::to_string(height);
    h.width = static_cast<std::uint32_t>(width);
    h.topDown = height < 0;
    h.height = h.topDown ? static_cast<std::uint32_t>(-height) : static_cast<std::uint32_t>(height);
    if (std::uint64_t{h.width} * h.height > kMaxPixels)
        return "too large: " + std::to_string(h.width) + " x " + std::to_string(h.height);
    if (info(d, kPlanes, 2) != 1)
        return "more than one plane";
    h.bits = info(d, kBitCount, 2);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return std::to_string(h.bits) + " bits per pixel";
    h.compression = info(d, kCompression, 4);
    if (h.compression == kRle8 || h.compression == kRle4)
        return "run-length encoded";
    if (h.compression == kJpeg || h.compression == kPng)
        return "a JPEG or PNG inside";
    if (h.compression != kRgb && !(h.compression == kBitfields && (h.bits == 16 || h.bits == 32)))
        return "compression " + std::to_string(h.compression) + " at " + std::to_string(h.bits) + " bits";
    h.colours = info(d, kColoursUsed, 4);
    return {};
}

// A palette image's rows, copied top row first; every index must name a colour.
std::string readIndexed(std::string_view d, std::size_t at, std::size_t stride, const Header& h, Pixels& px)
{
    px.bitDepth = static_cast<int>(h.bits);
    const std::size_t rowBytes = px.rowBytes();
    px.rows.resize(rowBytes * h.height);
    const unsigned perByte = 8 / h.bits;
    const unsigned maxIndex = (1u << h.bits) - 1;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::size_t source = at + stride * (h.topDown ? y : h.height - 1 - y);
        const auto* in = reinterpret_cast<const std::uint8_t*>(d.data() + source);
        std::uint8_t* out = px.rows.data() + rowBytes * y;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const unsigned shift = 8 - h.bits * (x % perByte + 1);
            if (((in[x / perByte] >> shift) & maxIndex) >= px.palette.size())
                return "a palette index out of range";
        }
        std::copy(in, in + rowBytes, out);
    }
    return {};
}

// The direct-colour pixels of a BMP, one at a time, as Qt computes them.
class DirectPixels {
public:
    DirectPixels(std::string_view d, std::size_t at, std::size_t stride, const Header& h, const Channel (&c)[4])
        : d_(d),
          at_(at),
          stride_(stride),
          h_(h),
          c_(c),
          bgr_(h.bits == 24 && h.compression == kRgb)
    {
    }

    std::size_t row(std::uint32_t y) const { return at_ + stride_ * (h_.topDown ? y : h_.height - 1 - y); }

    // The instruments' own kind: B, G, R bytes. Callers pick at<bgr()> once, outside their loops.
    bool bgr() const { return bgr_; }

    // 0xAARRGGBB, or 0xRRGGBB without alpha.
    template <bool Bgr>
    std::uint32_t at(std::size_t row, std::uint32_t x) const
    {
        if constexpr (Bgr) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(d_.data() + row) + std::size_t{x} * 3;
            return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        }
        const unsigned bytes = h_.bits / 8;
        const std::uint32_t v = le::read(d_, row + std::size_t{x} * bytes, bytes);
        return std::uint32_t{c_[3].of(v)} << 24 | std::uint32_t{c_[0].of(v)} << 16 | std::uint32_t{c_[1].of(v)} << 8
               | c_[2].of(v);
    }

private:
    std::string_view d_;
    std::size_t at_, stride_;
    const Header& h_;
    const Channel (&c_)[4];
    bool bgr_;
};

template <bool Bgr>
void readDirect(const DirectPixels& in, Pixels& px)
{
    const std::size_t channels = px.alpha ? 4 : 3;
    px.rows.resize(px.rowBytes() * px.height);
    std::uint8_t* out = px.rows.data();
    for (std::uint32_t y = 0; y < px.height; ++y) {
        const std::size_t row = in.row(y);
        for (std::uint32_t x = 0; x < px.width; ++x, out += channels) {
            const std::uint32_t c = in.at<Bgr>(row, x);
            out[0] = static_cast<std::uint8_t>(c >> 16);
            out[1] = static_cast<std::uint8_t>(c >> 8);
            out[2] = static_cast<std::uint8_t>(c);
            if (px.alpha)
                out[3] = static_cast<std::uint8_t>(c >> 24);
        }
    }
}

} // namespace

std::size_t Pixels::rowBytes() const
{
    const std::size_t bitsPerPixel = palette.empty() ? (alpha ? 32 : 24) : static_cast<std::size_t>(bitDepth);
    return (std::size_t{width} * bitsPerPixel + 7) / 8;
}

Result<Pixels> readBmp(std::string_view d)
{
    Header h{};
    if (std::string why = checkHeader(d, h); !why.empty())
        return refuse(std::move(why));
    Pixels px;
    px.width = h.width;
    px.height = h.height;
    // Everything here stays far below 2^64: the header fits in d, and the pixel count is capped.
    const std::size_t table = kFileHeaderBytes + h.infoSize;
    std::uint64_t at = table + tableBytes(h.infoSize, h.bits, h.compression, h.colours);
    if (h.bits <= 8 && h.colours > 256)
        return refuse("a palette of " + std::to_string(h.colours) + " colours");
    if (d.size() < at)
        return refuse(h.bits <= 8 ? "cut off in its palette" : "cut off in its colour masks");
    Channel c[4];
    if (h.bits <= 8) {
        const std::uint32_t colours = h.colours != 0 ? h.colours : 1u << h.bits;
        for (std::uint32_t i = 0; i < colours; ++i) {
            const auto* bgrx = reinterpret_cast<const std::uint8_t*>(d.data() + table + std::size_t{4} * i);
            px.palette.push_back({bgrx[2], bgrx[1], bgrx[0]});
        }
    } else {
        std::uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
        if (h.bits == 16)
            masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
        // Qt takes the alpha mask of a V4 or V5 header with bit fields, and for 32 bits
        // also without them when it is the top byte.
        const std::uint32_t alphaMask = h.infoSize >= kV4Header ? info(d, kMasks + 12, 4) : 0;
        if (h.compression == kBitfields) {
            if (h.infoSize == kInfoHeader) {
                for (std::size_t i = 0; i < 3; ++i)
                    masks[i] = le::read(d, table + 4 * i, 4);
            } else {
                for (int i = 0; i < 3; ++i)
                    masks[i] = info(d, kMasks + 4 * static_cast<std::size_t>(i), 4);
            }
            masks[3] = alphaMask;
        } else if (h.bits == 32 && alphaMask == 0xff000000) {
            masks[3] = alphaMask;
        }
        for (int i = 0; i < 4; ++i) {
            if (masks[i] == 0xffffffff)
                return refuse("a colour mask of all bits");
            c[i] = channel(masks[i]);
        }
        px.alpha = masks[3] != 0;
    }
    // The pixels start after the palette or masks, or later where the file header says so.
    if (const std::uint32_t offBits = le::read(d, kPixelsOffset, 4); offBits > at)
        at = offBits;
    const std::uint64_t stride = (std::uint64_t{h.width} * h.bits + 31) / 32 * 4;
    if (d.size() < at || (d.size() - at) / stride < h.height)
        return refuse("cut off in its pixels");
    const auto start = static_cast<std::size_t>(at);
    const auto rowStride = static_cast<std::size_t>(stride);
    if (h.bits <= 8) {
        if (std::string why = readIndexed(d, start, rowStride, h, px); !why.empty())
            return refuse(std::move(why));
    } else {
        const DirectPixels in(d, start, rowStride, h, c);
        if (in.bgr())
            readDirect<true>(in, px);
        else
            readDirect<false>(in, px);
    }
    return px;
}

} // namespace vorn::image

#include "core/bmpimage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vorn::image {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeader = 40, kV4Header = 108, kV5Header = 124;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5;
// Qt's own limit: it reads nothing larger.
constexpr std::uint64_t kMaxPixels = 16384ull * 16384ull;

std::uint32_t le(std::string_view d, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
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
    h.infoSize = le(d, kFileHeaderBytes, 4);
    if (h.infoSize != kInfoHeader && h.infoSize != kV4Header && h.infoSize != kV5Header)
        return "an info header of " + std::to_string(h.infoSize) + " bytes";
    if (d.size() < kFileHeaderBytes + h.infoSize)
        return "cut off in its header";
    const auto width = static_cast<std::int32_t>(le(d, 18, 4));
    const auto height = static_cast<std::int32_t>(le(d, 22, 4));
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return "a size of " + std::to_string(width) + " x " + std::to_string(height);
    h.width = static_cast<std::uint32_t>(width);
    h.topDown = height < 0;
    h.height = h.topDown ? static_cast<std::uint32_t>(-height) : static_cast<std::uint32_t>(height);
    if (std::uint64_t{h.width} * h.height > kMaxPixels)
        return "too large: " + std::to_string(h.width) + " x " + std::to_string(h.height);
    if (le(d, 26, 2) != 1)
        return "more than one plane";
    h.bits = le(d, 28, 2);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return std::to_string(h.bits) + " bits per pixel";
    h.compression = le(d, 30, 4);
    if (h.compression == kRle8 || h.compression == kRle4)
        return "run-length encoded";
    if (h.compression == kJpeg || h.compression == kPng)
        return "a JPEG or PNG inside";
    if (h.compression != kRgb && !(h.compression == kBitfields && (h.bits == 16 || h.bits == 32)))
        return "compression " + std::to_string(h.compression) + " at " + std::to_string(h.bits) + " bits";
    h.colours = le(d, 46, 4);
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

    // Row y holds the same pixels as row y - 1 (y > 0).
    bool repeats(std::uint32_t y) const
    {
        return d_.substr(row(y), std::size_t{h_.width} * (h_.bits / 8))
               == d_.substr(row(y - 1), std::size_t{h_.width} * (h_.bits / 8));
    }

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
        const std::uint32_t v = le(d_, row + std::size_t{x} * bytes, static_cast<int>(bytes));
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

// Packs one byte per index into rows of bitDepth bits per index, from the high bits.
void pack(const std::vector<std::uint8_t>& indexes, Pixels& px)
{
    const auto bits = static_cast<unsigned>(px.bitDepth);
    px.rows.resize(px.rowBytes() * px.height);
    std::uint8_t* o = px.rows.data();
    const std::uint8_t* in = indexes.data();
    for (std::uint32_t y = 0; y < px.height; ++y) {
        unsigned byte = 0, filled = 0;
        for (std::uint32_t x = 0; x < px.width; ++x) {
            byte = byte << bits | *in++;
            if ((filled += bits) == 8) {
                *o++ = static_cast<std::uint8_t>(byte);
                byte = filled = 0;
            }
        }
        if (filled != 0) // the row's last byte, its low bits unused
            *o++ = static_cast<std::uint8_t>(byte << (8 - filled));
    }
}

// An opaque image of at most 256 colours as a palette image of as few bits as they need: a
// fraction of the bytes to compress, the very same pixels. False when it has more.
template <bool Bgr>
bool asPalette(const DirectPixels& in, Pixels& px)
{
    std::vector<std::uint8_t> indexes(std::size_t{px.width} * px.height);
    std::unordered_map<std::uint32_t, std::uint8_t> known;
    std::uint32_t previous = 0xffffffff; // no opaque colour: the first pixel looks up
    std::uint8_t index = 0;
    std::uint8_t* out = indexes.data();
    for (std::uint32_t y = 0; y < px.height; ++y) {
        if (y > 0 && in.repeats(y)) { // a screen's background and grid repeat whole rows
            out = std::copy_n(out - px.width, px.width, out);
            continue;
        }
        const std::size_t row = in.row(y);
        for (std::uint32_t x = 0; x < px.width; ++x) {
            const std::uint32_t c = in.at<Bgr>(row, x);
            if (c != previous) { // a screen is mostly runs of one colour
                const auto [found, added] = known.try_emplace(c, static_cast<std::uint8_t>(px.palette.size()));
                if (added && px.palette.size() == 256)
                    return false;
                if (added)
                    px.palette.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                          static_cast<std::uint8_t>(c)});
                previous = c;
                index = found->second;
            }
            *out++ = index;
        }
    }
    const std::size_t n = px.palette.size();
    px.bitDepth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    if (px.bitDepth == 8)
        px.rows = std::move(indexes);
    else
        pack(indexes, px);
    return true;
}

template <bool Bgr>
void readDirect(const DirectPixels& in, Pixels& px)
{
    if (!px.alpha && asPalette<Bgr>(in, px))
        return;
    px.palette.clear();
    px.bitDepth = 8;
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
    std::uint64_t at = kFileHeaderBytes + h.infoSize;
    Channel c[4];
    if (h.bits <= 8) {
        const std::uint32_t colours = h.colours != 0 ? h.colours : 1u << h.bits;
        if (colours > 256)
            return refuse("a palette of " + std::to_string(colours) + " colours");
        if (d.size() < at + 4 * std::uint64_t{colours})
            return refuse("cut off in its palette");
        for (std::uint32_t i = 0; i < colours; ++i, at += 4) {
            const auto* bgrx = reinterpret_cast<const std::uint8_t*>(d.data() + static_cast<std::size_t>(at));
            px.palette.push_back({bgrx[2], bgrx[1], bgrx[0]});
        }
    } else {
        std::uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
        if (h.bits == 16)
            masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
        // Qt takes the alpha mask of a V4 or V5 header with bit fields, and for 32 bits
        // also without them when it is the top byte.
        const std::uint32_t alphaMask = h.infoSize >= kV4Header ? le(d, 66, 4) : 0;
        if (h.compression == kBitfields) {
            if (h.infoSize == kInfoHeader) {
                if (d.size() < at + 12)
                    return refuse("cut off in its colour masks");
                for (int i = 0; i < 3; ++i, at += 4)
                    masks[i] = le(d, static_cast<std::size_t>(at), 4);
            } else {
                for (int i = 0; i < 3; ++i)
                    masks[i] = le(d, 54 + 4 * static_cast<std::size_t>(i), 4);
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
    if (const std::uint32_t offBits = le(d, 10, 4); offBits > at)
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

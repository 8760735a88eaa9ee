// The simulated oscilloscope's screen, drawn by code: a 24-bit bottom-up BMP.

#include "support/scope_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vorn::test {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRowBytes = kWidth * 3; // already a multiple of 4: no row padding
constexpr int kHeaderBytes = 54;

// The plot area: 10 x 8 divisions.
constexpr int kLeft = 60;
// With 8 divisions of 112 rows the plot ends at row 988, clear of the label band above (rows 0 to
// 59) and of the one below (from row 1010).
constexpr int kTop = 92;
constexpr int kDivW = 180;
constexpr int kDivH = 112;
constexpr int kPlotW = 10 * kDivW;
constexpr int kPlotH = 8 * kDivH;

struct Rgb {
    std::uint8_t r, g, b;
};

class Canvas {
public:
    explicit Canvas(std::string& bmp) : bmp_(bmp) {}

    // Points outside the picture are dropped, so shapes may run over an edge. The offset assumes a
    // string already sized for header and pixels: the top left point (0, 0) lands at 54 + 1079 *
    // 5760 = 6,215,094.
    void set(int x, int y, Rgb c)
    {
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight)
            return;
        // Rows are stored bottom-up, pixels as B, G, R.
        const auto at = static_cast<std::size_t>(kHeaderBytes + (kHeight - 1 - y) * kRowBytes + x * 3);
        bmp_[at] = static_cast<char>(c.b);
        bmp_[at + 1] = static_cast<char>(c.g);
        bmp_[at + 2] = static_cast<char>(c.r);
    }

    void fill(int x0, int y0, int w, int h, Rgb c)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                set(x, y, c);
    }

    // A trace of the given thickness through one sample per column.
    template <typename F>
    void trace(F f, Rgb c)
    {
        int prev = f(0);
        for (int x = 0; x < kPlotW; ++x) {
            const int y = f(x);
            // Each column spans from the previous sample to this one, so a jump shows as an
            // unbroken edge, and the margin of one makes a flat line three rows thick. A step from
            // row 504 to 650 fills rows 503 to 651.
            const int lo = std::min(prev, y) - 1;
            const int hi = std::max(prev, y) + 1;
            // Clipped to the plot's rows here, since set() clips only to the whole picture.
            for (int yy = lo; yy <= hi; ++yy)
                if (yy >= 0 && yy < kPlotH)
                    set(kLeft + x, kTop + yy, c);
            prev = y;
        }
    }

    // Rows of small blocks grouped like words, standing for the instrument's labels.
    void marks(int x0, int y0, int words, Rgb c, unsigned seed)
    {
        int x = x0;
        for (int w = 0; w < words; ++w) {
            // A linear congruential step; unsigned arithmetic wraps, so a given seed gives the
            // same marks on each run. The upper bits are taken because the low ones repeat
            // quickly; the result is 2 to 7 letters.
            seed = seed * 1103515245u + 12345u;
            const int letters = 2 + static_cast<int>((seed >> 16) % 6);
            for (int l = 0; l < letters; ++l) {
                fill(x, y0, 9, 16, c);
                x += 13;
            }
            x += 14;
        }
    }

private:
    std::string& bmp_;
};

// Little-endian as BMP requires, byte by byte, so the host's byte order does not matter.
void put16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    put16(s, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::string draw()
{
    constexpr std::uint32_t imageBytes = kRowBytes * kHeight;
    std::string bmp(kHeaderBytes + imageBytes, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 2, kHeaderBytes + imageBytes);
    put32(bmp, 10, kHeaderBytes);
    put32(bmp, 14, 40);
    put32(bmp, 18, kWidth);
    // A positive height declares the rows bottom-up, the order Canvas::set() writes.
    put32(bmp, 22, kHeight);
    put16(bmp, 26, 1);
    put16(bmp, 28, 24);
    put32(bmp, 34, imageBytes);
    put32(bmp, 38, 2835); // 72 dpi
    put32(bmp, 42, 2835);

    Canvas c(bmp);
    const Rgb grid{90, 90, 90};
    c.fill(0, 0, kWidth, kHeight, {8, 10, 18});
    c.fill(0, 0, kWidth, 60, {28, 32, 44});
    c.fill(0, kHeight - 70, kWidth, 70, {28, 32, 44});
    for (int i = 0; i <= 10; ++i)
        for (int y = 0; y <= kPlotH; y += 4)
            c.set(kLeft + i * kDivW, kTop + y, grid);
    for (int j = 0; j <= 8; ++j)
        for (int x = 0; x <= kPlotW; x += 4)
            c.set(kLeft + x, kTop + j * kDivH, grid);
    for (int x = 0; x <= kPlotW; x += kDivW / 5)
        c.fill(kLeft + x, kTop + kPlotH / 2 - 4, 1, 9, grid);
    for (int y = 0; y <= kPlotH; y += kDivH / 4)
        c.fill(kLeft + kPlotW / 2 - 4, kTop + y, 9, 1, grid);

    const double pi = std::numbers::pi;
    // v counts divisions up from the middle, while rows count down: 1.5 gives 448 - 168 = 280.
    auto row = [](double v) { return static_cast<int>(std::lround(kPlotH / 2.0 - v * kDivH)); };
    c.trace([&](int x) { return row(2.0 * std::sin(2 * pi * x / (2.5 * kDivW)) + 1.5); }, {240, 220, 40});
    // Integer division makes the square wave: columns 0 to 269 give the upper level, 270 to 539
    // the lower.
    c.trace([&](int x) { return row((x / (kDivW * 3 / 2)) % 2 == 0 ? -0.5 : -1.8); }, {40, 220, 240});
    c.trace([&](int x) { return row(std::exp(-x / 600.0) * 1.6 * std::sin(2 * pi * x / 90.0) - 2.8); }, {230, 60, 200});
    c.trace([&](int x) { return row(0.3 * std::sin(2 * pi * x / 37.0) * std::sin(2 * pi * x / 700.0) + 3.2); },
            {60, 130, 250});

    c.marks(20, 22, 9, {230, 230, 230}, 7);
    c.marks(1400, 22, 4, {240, 220, 40}, 11);
    const Rgb channels[] = {{240, 220, 40}, {40, 220, 240}, {230, 60, 200}, {60, 130, 250}};
    for (int i = 0; i < 4; ++i) {
        c.fill(20 + i * 300, kHeight - 56, 40, 40, channels[i]);
        c.marks(70 + i * 300, kHeight - 44, 3, channels[i], static_cast<unsigned>(i + 3));
    }
    c.marks(1500, kHeight - 44, 4, {230, 230, 230}, 29);
    return bmp;
}

} // namespace

const std::string& scopeScreenBmp()
{
    // Drawn on the first call; C++ lets one thread initialise a local static while others wait,
    // which matters as connection threads may ask at the same time.
    static const std::string bmp = draw();
    return bmp;
}

} // namespace vorn::test

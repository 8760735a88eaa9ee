// The simulated oscilloscope's screen as a PNG, for instruments that send one: the BMP's
// pixels through the tool's own encoder, which the tests check against Qt's reading.

#include "core/image/bmpimage.h"
#include "core/image/pngencode.h"
#include "support/scope_simulator.h"

#include <stdexcept>

namespace vorn::test {

const std::string& scopeScreenPng()
{
    static const std::string png = [] {
        const auto pixels = image::readBmp(scopeScreenBmp());
        auto encoded = pixels ? image::encodePng(pixels.value) : failed<std::string>(pixels.why, {}, pixels.detail);
        if (!encoded)
            throw std::runtime_error("the simulator's screen makes no PNG: " + encoded.detail);
        return std::move(encoded.value);
    }();
    return png;
}

} // namespace vorn::test

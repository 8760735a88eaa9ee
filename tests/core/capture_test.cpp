// The instrument side of a capture: the screen fetch and the colour inversion.
#include "core/capture.h"
#include "support/testbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace capture = vorn::capture;

using vorn::test::ramp;

// The sizes lie on both sides of the boundary: up to 65 bytes nothing changes, at 66 just the last
// byte does. The largest shows that the rule holds across a long input.
TEST(InvertColors, KeepsTheFirst65BytesAndInvertsTheRest)
{
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{66},
                          std::size_t{73}, std::size_t{6220854}}) {
        const std::string in = ramp(n);
        const std::string out = capture::invertColors(in);
        ASSERT_EQ(out.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(in[i]);
            // Offsets 0 to 64 stay; from 65 on, 0 becomes 255 and 200 becomes 55.
            const auto want = i < 65 ? b : static_cast<unsigned char>(255 - b);
            ASSERT_EQ(static_cast<unsigned char>(out[i]), want) << "size " << n << " offset " << i;
        }
    }
}

} // namespace

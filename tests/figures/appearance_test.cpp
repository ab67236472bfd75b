// How a pen looks on paper: the rule printing, the clipboard, every file format and the screen's
// "Hell" colours share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "appearance.h"

namespace planora {
namespace {

double hueOf(std::uint32_t colour) {
    const double r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const double max = std::max({r, g, b});
    const double delta = max - std::min({r, g, b});
    const double h = max == r ? std::fmod((g - b) / delta + 6, 6.0)
                     : max == g ? (b - r) / delta + 2
                                : (r - g) / delta + 4;
    return h * 60;
}

// Exports on white paper drew cyan, light green and silver pens almost white on white, and
// yellow and pale pens black, so that they could not be told from the black ones.
TEST(Appearance, LightPensVanishedOrTurnedBlackOnWhitePaper) {
    for (std::uint32_t r = 0; r < 256; r += 15) {
        for (std::uint32_t g = 0; g < 256; g += 15) {
            for (std::uint32_t b = 0; b < 256; b += 15) {
                const std::uint32_t pen = r | (g << 8) | (b << 16);
                const std::uint32_t drawn = penColourOnPaper(pen, 0xFFFFFF);
                // At least 2.3 : 1 against the paper.
                ASSERT_LT(relativeLuminance(drawn), kNearWhite) << std::hex << pen;
                if (!isGreyish(pen)) {
                    const double turn = std::fabs(hueOf(drawn) - hueOf(pen));
                    ASSERT_LT(std::min(turn, 360 - turn), 8.0) << std::hex << pen << " " << drawn;
                }
                // A dark background shows every pen as it is.
                ASSERT_EQ(penColourOnPaper(pen, 0x000000), pen) << std::hex << pen;
            }
        }
    }
}

}  // namespace
}  // namespace planora

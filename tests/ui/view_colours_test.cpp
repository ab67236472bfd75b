// The screen's view colours as a mapping of the configured palette and background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "view_colours.h"

namespace planora {
namespace {

// Packs red into the low byte and blue into the third, so rgb(255, 0, 0) is 0xFF and rgb(0, 0,
// 255) is 0xFF0000; red, green and blue below take them out again.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16);
}
std::uint32_t red(std::uint32_t c) {
    return c & 0xFF;
}
std::uint32_t green(std::uint32_t c) {
    return (c >> 8) & 0xFF;
}
std::uint32_t blue(std::uint32_t c) {
    return (c >> 16) & 0xFF;
}

// The kvn-cad colours and a few a user may set: white, light and pale ones, dark ones, greys.
const std::vector<std::uint32_t> kPalette = {
    rgb(192, 192, 192), rgb(0, 0, 255),   rgb(0, 255, 0),   rgb(0, 255, 255),
    rgb(255, 0, 0),     rgb(0, 0, 128),   rgb(255, 255, 0), rgb(255, 255, 255),
    rgb(80, 80, 192),   rgb(0, 0, 0),     rgb(0, 192, 0),   rgb(255, 250, 240),
    rgb(192, 0, 0),     rgb(192, 0, 192), rgb(30, 30, 30),  rgb(128, 128, 128)};

TEST(ViewColours, WieEingestelltKeepsPensAndBackground) {
    const ScreenColours same = screenColours(ViewColours::AsConfigured, kPalette, 0x123456);
    EXPECT_EQ(same.palette, kPalette);
    EXPECT_EQ(same.background, 0x123456u);
}

TEST(ViewColours, HellDrawsWhiteAndLightPensDarkOnWhitePaper) {
    const ScreenColours light = screenColours(ViewColours::Light, kPalette, 0x000000);
    EXPECT_EQ(light.background, 0xFFFFFFu);
    ASSERT_EQ(light.palette.size(), kPalette.size());
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        const std::uint32_t was = kPalette[i];
        const std::uint32_t now = light.palette[i];
        // Only pens at or above kNearWhite are changed, and they must reach a contrast of 4.5
        // against white; pens darker than that come back unchanged.
        if (relativeLuminance(was) >= kNearWhite) {
            // Near white: drawn dark enough to read on the paper.
            EXPECT_GE(contrastRatio(now, 0xFFFFFF), 4.5) << i;
        } else {
            EXPECT_EQ(now, was) << "a pen already dark keeps its colour, " << i;
        }
    }
    // Indices 7 and 11 are rgb(255, 255, 255) and rgb(255, 250, 240); both must become black.
    EXPECT_EQ(light.palette[7], 0x000000u) << "white is drawn black";
    EXPECT_EQ(light.palette[11], 0x000000u) << "a pale grey-white too";
    // Yellow stays yellow, only darker: red and green alike, blue below them.
    const std::uint32_t yellow = light.palette[6];
    EXPECT_NEAR(static_cast<int>(red(yellow)), static_cast<int>(green(yellow)), 2);
    // Pen 6 is rgb(255, 255, 0); after darkening its red and green may differ by 2 at most and its
    // blue must stay under a quarter of its red.
    EXPECT_LT(blue(yellow), red(yellow) / 4);
    // Silver (pen 1's colour) is light enough to vanish on paper and is darkened; mid grey is not.
    EXPECT_NE(light.palette[0], kPalette[0]);
    EXPECT_EQ(light.palette[15], kPalette[15]);
}

TEST(ViewColours, DunkelDrawsBlackAndDarkPensLightOnADarkBackground) {
    const ScreenColours dark = screenColours(ViewColours::Dark, kPalette, 0xFFFFFF);
    EXPECT_LT(relativeLuminance(dark.background), 0.05);
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        // Every pen needs a contrast of at least 2.5 against the dark background, and pens already
        // at or above kNearBlack must keep their exact colour.
        EXPECT_GE(contrastRatio(dark.palette[i], dark.background), 2.5) << i;
        if (relativeLuminance(kPalette[i]) >= kNearBlack) {
            EXPECT_EQ(dark.palette[i], kPalette[i]) << i;
        }
    }
    // Dark blue stays blue.
    const std::uint32_t navy = dark.palette[5];
    // Pen 5 is rgb(0, 0, 128); after lightening its blue must exceed red and green by more than
    // 40.
    EXPECT_GT(blue(navy), red(navy) + 40);
    EXPECT_GT(blue(navy), green(navy) + 40);
}

TEST(ViewColours, HoherKontrastUsesBlackWhiteAndAFewSaturatedColours) {
    const ScreenColours high = screenColours(ViewColours::HighContrast, kPalette, 0xFFFFFF);
    EXPECT_EQ(high.background, 0x000000u);
    const std::set<std::uint32_t> used(high.palette.begin(), high.palette.end());
    // At most seven distinct colours may remain, each white or fully saturated: its largest
    // channel 255 and its smallest 0, as minmax over the three channels checks.
    EXPECT_LE(used.size(), 7u);
    for (std::uint32_t c : used) {
        EXPECT_GE(contrastRatio(c, 0x000000), 4.5) << std::hex << c;
        const auto [low, top] = std::minmax({red(c), green(c), blue(c)});
        EXPECT_TRUE(c == 0xFFFFFF || (top == 255 && low == 0)) << std::hex << c;
    }
    // Pen 9 is black and pen 15 is rgb(128, 128, 128); pens 12, 10 and 13 are the 192-level red,
    // green and magenta, which must be pushed to full saturation.
    EXPECT_EQ(high.palette[9], 0xFFFFFFu) << "black pens would vanish";
    EXPECT_EQ(high.palette[15], 0xFFFFFFu) << "greys are white";
    EXPECT_EQ(high.palette[4], rgb(255, 0, 0)) << "red stays red";
    EXPECT_EQ(high.palette[12], rgb(255, 0, 0));
    EXPECT_EQ(high.palette[10], rgb(0, 255, 0));
    EXPECT_EQ(high.palette[13], rgb(255, 0, 255));
    EXPECT_GT(blue(high.palette[1]), red(high.palette[1])) << "blue stays blue";
}

TEST(ViewColours, GraustufenKeepsTheLightnessOfEveryColour) {
    const ScreenColours grey = screenColours(ViewColours::Greyscale, kPalette, rgb(0, 0, 128));
    const auto isGrey = [](std::uint32_t c) { return red(c) == green(c) && green(c) == blue(c); };
    EXPECT_TRUE(isGrey(grey.background));
    // A grey has three equal 8-bit channels, so the background and pens can only approach the
    // original luminance, here within 0.005 and 0.006.
    EXPECT_NEAR(relativeLuminance(grey.background), relativeLuminance(rgb(0, 0, 128)), 0.005);
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        EXPECT_TRUE(isGrey(grey.palette[i])) << i;
        EXPECT_NEAR(relativeLuminance(grey.palette[i]), relativeLuminance(kPalette[i]), 0.006) << i;
    }
}

}  // namespace
}  // namespace planora

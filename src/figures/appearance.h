// How figures look on an output, decided once for the screen, printing, the clipboard and every
// file format: the colour of each figure (pen table, black output, the light-paper rule for white
// pens), the fill rule of areas and the order figures are drawn in.
#pragma once

#include <cstdint>

namespace planora {

// Areas (polygon elements) are filled in this colour (0x00BBGGRR: red 255, green 0, blue 128)
// whatever their pen, with no outline.
inline constexpr std::uint32_t kAreaFillColour = 0x008000FFu;

// How areas are coloured: a drawing's areas fill in kAreaFillColour whatever their pen; an output
// whose pens stand for something other than the drawing's own (two revisions compared, one pen
// for each kind of difference) fills them in their pen's colour like every other figure.
enum class AreaColouring : std::uint8_t { Fixed, ByPen };

inline std::uint32_t areaFillColour(AreaColouring how, std::uint32_t penColour) {
    return how == AreaColouring::ByPen ? penColour : kAreaFillColour;
}

// Areas are filled by the even-odd rule: where an area crosses itself, the overlap stays open.
enum class FillRule { EvenOdd };
inline constexpr FillRule kAreaFillRule = FillRule::EvenOdd;

// Figures are drawn in the order of the drawing's elements (array order): a later figure covers
// an earlier one, whatever their layers. Outputs that group by layer start a new group whenever
// the layer changes rather than reorder.

// A colour (0x00BBGGRR) whose brightness is at least half: white, light grey, cream paper.
bool isLightColour(std::uint32_t colour);

// A pen that would hardly show on light paper: white and near-white.
bool isNearWhite(std::uint32_t colour);

// The colour a pen draws in on the given paper or background: white and near-white pens draw
// black on light paper, as a printer draws them; every other pen keeps its colour.
std::uint32_t penColourOnPaper(std::uint32_t pen, std::uint32_t paper);

// What an output draws strokes and texts in: black for black output, else the pen's colour on
// that paper.
inline std::uint32_t strokeColour(std::uint32_t pen, bool blackOutput, std::uint32_t paper) {
    return blackOutput ? 0u : penColourOnPaper(pen, paper);
}

}  // namespace planora

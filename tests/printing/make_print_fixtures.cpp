// Writes the drawings the print-to-scale tests print: an "L" of two 10-unit lines (one along x,
// one along y) drawn at 1:100, a wide drawing that needs a grid of sheets, and one with a text on
// a layer of its own.
#include <cstdio>
#include <string>

#include "akt_writer.h"

namespace akt = planora::akt;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_print_fixtures FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const akt::Attributes at{1, 1, 1, 100};

    akt::Drawing corner;
    corner.version = 2500;
    akt::addLine(corner, 0, 0, 10, 0, at);
    akt::addLine(corner, 0, 0, 0, 10, at);
    akt::addLayer(corner, 1, "Linien", true);

    // 60 x 30 units with a line every 5 units across, so that every sheet of its grid shows some.
    akt::Drawing wide;
    wide.version = 2500;
    for (int x = 0; x <= 60; x += 5) {
        akt::addLine(wide, x, 0, x, 30, at);
    }
    for (int y = 0; y <= 30; y += 5) {
        akt::addLine(wide, 0, y, 60, y, at);
    }
    akt::addLayer(wide, 1, "Raster", true);
    // Walls on layer 1 and the room's name inside them on layer 2.
    akt::Drawing layers;
    layers.version = 2500;
    akt::addLine(layers, 0, 0, 10, 0, at);
    akt::addLine(layers, 0, 10, 10, 10, at);
    akt::TextPlacement label;
    label.layer = 2;
    label.sizeCode = 5;
    akt::addText(layers, 2, 5, akt::cp1252("Küche"), label);
    akt::addLayer(layers, 1, akt::cp1252("Wände"), true);
    akt::addLayer(layers, 2, akt::cp1252("Räume"), true);
    return akt::writeDrawingFile(corner, dir + "/corner.akt") &&
           akt::writeDrawingFile(layers, dir + "/layers.akt") &&
                   akt::writeDrawingFile(wide, dir + "/wide.akt")
               ? 0
               : 1;
}

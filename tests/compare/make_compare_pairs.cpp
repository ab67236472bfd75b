// Writes revisions of one small plan whose differences are known, for the command-line test:
//   make_compare_pairs FOLDER
// plan.akt, plan-moved.akt (one wall on layer 1 moved by half a unit), plan-repened.akt (the
// column on layer 2 drawn with another pen), plan-far.akt (the plan 10,000 units away) and
// plan-added.akt (a filled floor added on layer 1 between the second and third wall);
// rooms.akt and rooms-3.akt (four rooms far apart, the upper walls of three of them moved up in
// the second: three change sets, for the end-to-end test of the window "Vergleich").
#include <cstdio>
#include <string>

#include "akt_writer.h"

namespace akt = planora::akt;

namespace {

akt::Drawing plan(double dx, double wallShift, int columnPen, bool floor = false) {
    akt::Drawing d;
    d.version = 2500;
    for (int i = 0; i < 4; ++i) {
        const double shift = i == 1 ? wallShift : 0;
        akt::addLine(d, dx, i * 3 + shift, dx + 12, i * 3 + shift, akt::Attributes{1, 1, 1, 100});
    }
    akt::addCircle(d, dx + 6, 4.5, 0.4, akt::Attributes{2, columnPen, 1, 100});
    if (floor) {
        akt::addOutline(d, {{2, 3.5}, {10, 3.5}, {10, 5.5}, {2, 5.5}}, akt::Attributes{1, 4, 1, 100});
    }
    akt::TextPlacement label;
    label.layer = 3;
    akt::addText(d, dx + 1, 1, akt::cp1252("Küche"), label);
    for (int l = 1; l <= 3; ++l) {
        akt::addLayer(d, l, "Folie " + std::to_string(l));
    }
    return d;
}

// Four rooms of 10 x 10, two rows of two, 50 apart; the upper walls of the first `raised` moved
// up, room r's by (r + 1) / 2 units, so that each change looks different when zoomed to.
akt::Drawing rooms(int raised) {
    akt::Drawing d;
    d.version = 2500;
    const akt::Attributes wall{1, 1, 1, 100};
    for (int r = 0; r < 4; ++r) {
        const double x = (r % 2) * 50.0, y = (r / 2) * 50.0;
        const double top = y + 10.0 + (r < raised ? 0.5 * (r + 1) : 0.0);
        akt::addLine(d, x, y, x + 10, y, wall);
        akt::addLine(d, x, y, x, y + 10, wall);
        akt::addLine(d, x + 10, y, x + 10, y + 10, wall);
        akt::addLine(d, x, top, x + 10, top, wall);
    }
    akt::addLayer(d, 1, akt::cp1252("Wände"));
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_compare_pairs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = akt::writeDrawingFile(plan(0, 0, 3), folder + "/plan.akt") &&
                    akt::writeDrawingFile(plan(0, 0.5, 3), folder + "/plan-moved.akt") &&
                    akt::writeDrawingFile(plan(0, 0, 5), folder + "/plan-repened.akt") &&
                    akt::writeDrawingFile(plan(10000, 0, 3), folder + "/plan-far.akt") &&
                    akt::writeDrawingFile(plan(0, 0, 3, true), folder + "/plan-added.akt") &&
                    akt::writeDrawingFile(rooms(0), folder + "/rooms.akt") &&
                    akt::writeDrawingFile(rooms(3), folder + "/rooms-3.akt");
    return ok ? 0 : 1;
}

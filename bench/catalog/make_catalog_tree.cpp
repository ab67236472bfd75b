// Writes a tree of drawings for the catalogue benchmark: COUNT drawings of ELEMENTS elements each
// (one in ten a text of German words, the rest lines, circles and arcs), 50 to a folder, with
// project names, layers and scales that vary, so that every file has its own content.
//
//   make_catalog_tree DIR COUNT [ELEMENTS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "akt_writer.h"

namespace akt = planora::akt;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_catalog_tree DIR COUNT [ELEMENTS]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int elements = argc > 3 ? std::atoi(argv[3]) : 10000;
    static const char* const kWords[] = {"Küche", "Bad", "Flur", "Wohnen", "Schlafen", "Straße",
                                         "Treppe", "Aufzug", "Technik", "Büro", "Lager", "Halle",
                                         "Garage", "Terrasse", "Balkon", "Keller"};
    static const char* const kClients[] = {"Müller", "Schmidt", "Weiß", "Böhm", "Krüger"};
    std::mt19937 rng(4711);
    for (int n = 0; n < count; ++n) {
        akt::Drawing d;
        d.version = n % 7 == 0 ? 700 : 2500;
        d.info[0] = akt::cp1252(std::string("Projekt ") + kClients[n % 5] + " " + std::to_string(n));
        d.info[4] = "01.02.20" + std::to_string(10 + n % 15);
        akt::addLayer(d, 1, akt::cp1252("Wände"));
        akt::addLayer(d, 2, akt::cp1252("Möbel"));
        akt::Attributes at;
        at.scale = n % 3 == 0 ? 50 : 100;
        std::uniform_real_distribution<double> xy(0.0, 100.0);
        for (int i = 0; i < elements; ++i) {
            at.layer = 1 + i % 2;
            if (i % 10 == 0) {
                akt::TextPlacement tp;
                tp.layer = at.layer;
                std::string t = std::string(kWords[rng() % 16]) + " " + std::to_string(rng() % 1000) +
                                " " + kWords[rng() % 16];
                akt::addText(d, xy(rng), xy(rng), akt::cp1252(t), tp);
            } else if (i % 10 < 8) {
                akt::addLine(d, xy(rng), xy(rng), xy(rng), xy(rng), at);
            } else {
                akt::addCircle(d, xy(rng), xy(rng), 1.0 + xy(rng) / 20.0, at);
            }
        }
        const auto folder = dir / ("ordner" + std::to_string(n / 50));
        std::filesystem::create_directories(folder);
        if (!akt::writeDrawingFile(d, (folder / ("plan" + std::to_string(n) + ".akt")).string())) {
            std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

// The room table ("Räume"): one row per room in metres at the drawing's scale, and its CSV form.
#pragma once

#include <string>
#include <vector>

#include "drawing_model.h"
#include "regions.h"

namespace planora {

struct RoomRow {
    std::string name;  // UTF-8
    double areaSquareMetres = 0.0;
    double perimeterMetres = 0.0;
    int layer = 0;
    std::string texts;  // every text of the room, UTF-8, joined by " | "
    const Room* room = nullptr;
};

std::vector<RoomRow> roomRows(const ElementStore& store, const std::vector<Room>& rooms,
                              double scaleDenominator);

// Semicolon-separated, decimal commas, a header line, texts quoted where they need it; UTF-8.
std::string roomsCsv(const std::vector<RoomRow>& rows);

}  // namespace planora

/*
 * Turns found rooms into table rows and writes those rows as semicolon-separated text. roomRows
 * converts each room's name and texts from Windows-1252 to UTF-8 and scales area and perimeter to
 * metres by the scale denominator. roomsCsv then writes a header and one line per row, quoting
 * only the fields that need it.
 */
#include "rooms_table.h"

#include "element_measures.h"
#include "text_encoding.h"

namespace planora {

namespace {

// A field holding a semicolon, quote or line break is wrapped in quotes with each inner quote
// doubled, so a;"b becomes "a;""b"; any other field is passed through unchanged.
std::string csvField(const std::string& text) {
    if (text.find_first_of(";\"\n\r") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

}  // namespace

std::vector<RoomRow> roomRows(const ElementStore& store, const std::vector<Room>& rooms,
                              double scaleDenominator) {
    std::vector<RoomRow> rows;
    for (const Room& room : rooms) {
        RoomRow row;
        row.name = toUtf8FromCp1252(room.name);
        row.areaSquareMetres = realAreaSquareMetres(room.region.area, scaleDenominator);
        row.perimeterMetres = realLengthMetres(room.region.perimeter, scaleDenominator);
        row.layer = room.layer;
        // Texts are joined in the room's element order, each separated by " | ".
        for (std::size_t element : room.textElements) {
            if (!row.texts.empty()) {
                row.texts += " | ";
            }
            row.texts += toUtf8FromCp1252(store.text(store.elements()[element]));
        }
        // Points into the caller's rooms vector, so the row is only good while that vector stays
        // alive and unchanged.
        row.room = &room;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string roomsCsv(const std::vector<RoomRow>& rows) {
    std::string out = "Raum;Fläche (m²);Umfang (m);Folie;Texte\n";
    for (const RoomRow& row : rows) {
        out += csvField(row.name) + ";" + germanNumber(row.areaSquareMetres, 2) + ";" +
               germanNumber(row.perimeterMetres, 2) + ";" + std::to_string(row.layer) + ";" +
               csvField(row.texts) + "\n";
    }
    return out;
}

}  // namespace planora

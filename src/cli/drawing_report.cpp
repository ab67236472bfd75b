/*
 * Turns a loaded DrawingModel into command-line text: a German summary, a JSON dump and a reason
 * for a failed load. Drawing texts are held as Windows-1252, so each is converted to UTF-8 first,
 * then either JSON-escaped or given visible control bytes. Helpers append sections to one string,
 * which JsonWriter hands to the stream in chunks. appendHead leaves the drawingInfo array open, so
 * writeDrawingJson must close it before the layers.
 */
#include "drawing_report.h"
#include "figures.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "drawing_info.h"
#include "json_text.h"
#include "text_encoding.h"

namespace planora {
namespace {

// Every drawing text in the JSON passes through here, so the Windows-1252 conversion always
// happens before escaping.
void appendString(std::string& out, std::string_view cp1252) {
    appendJsonString(out, toUtf8FromCp1252(cp1252));
}

}  // namespace

std::string printableDrawingText(std::string_view cp1252) {
    std::string out;
    // Works on the UTF-8 bytes. Bytes of 0x80 and above pass unchanged, and only bytes below 0x20
    // are escaped. A line feed becomes the four characters \x0A, which fit the 8-byte buffer with
    // its terminator.
    for (unsigned char c : toUtf8FromCp1252(cp1252)) {
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}


namespace {

// Collects the JSON in a small buffer and hands it to the stream in pieces, so that memory
// stays bounded however large the output grows; stops at the first failed write.
class JsonWriter {
  public:
    // Reserves more than kChunk because the buffer can pass 64 KiB by one layer or element before
    // flushIfLarge writes it.
    explicit JsonWriter(std::ostream& out) : out_(out) { buffer_.reserve(kChunk + 4096); }

    std::string& buffer() { return buffer_; }

    // Under 64 KiB nothing is written and the result is true. Otherwise the whole buffer is
    // written and the stream state decides the result.
    bool flushIfLarge() { return buffer_.size() < kChunk || flush(); }

    bool flush() {
        if (!buffer_.empty()) {
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            buffer_.clear();
        }
        return static_cast<bool>(out_);
    }

  private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::ostream& out_;
    std::string buffer_;
};

// Ends inside the drawingInfo array, and the caller writes its closing bracket. An absent entry
// becomes null rather than being skipped, so each value keeps its index from copyAll.
void appendHead(std::string& out, const DrawingModel& model) {
    out += "{\"version\": ";
    out += std::to_string(model.version);
    out += ",\n \"headerValues\": [";
    for (std::size_t i = 0; i < model.headerValues.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        appendJsonNumber(out, model.headerValues[i]);
    }
    out += "],\n \"drawingInfo\": [";
    const auto info = model.drawingInfo.copyAll();
    for (std::size_t i = 0; i < info.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        if (info[i]) {
            appendString(out, *info[i]);
        } else {
            out += "null";
        }
    }
}

void appendLayer(std::string& out, const LayerEntry& layer, bool first) {
    out += first ? "\n  " : ",\n  ";
    out += "{\"number\": " + std::to_string(layer.number) + ", \"name\": ";
    appendString(out, layer.name);
    out += layer.visible ? ", \"visible\": true}" : ", \"visible\": false}";
}

void appendScales(std::string& out, const ScaleStatistics& statistics) {
    const auto& scales = statistics.entries();
    for (std::size_t i = 0; i < scales.size(); ++i) {
        out += i > 0 ? ", " : "";
        out += "{\"denominator\": " + std::to_string(scales[i].denominator) +
               ", \"count\": " + std::to_string(scales[i].count) + "}";
    }
}

// Area records write their outline as point arrays "x" then "y". All other records write their
// five fields as "g". A text record also gets "text" after the geometry.
void appendElement(std::string& out, const ElementStore& store, const Element& e, bool first) {
    out += first ? "\n  " : ",\n  ";
    out += "{\"kind\": \"";
    out += elementKindName(e.kind);
    out += "\", \"layerField\": " + std::to_string(e.layerField) +
           ", \"penField\": " + std::to_string(e.penField) +
           ", \"lineStyle\": " + std::to_string(e.lineStyle);
    if (isAreaRecord(e)) {
        const PolygonPoints points = store.polygon(e);
        for (const PointColumn* axis : {&points.x, &points.y}) {
            out += axis == &points.x ? ", \"x\": [" : ", \"y\": [";
            for (std::size_t k = 0; k < axis->size(); ++k) {
                if (k > 0) {
                    out += ", ";
                }
                appendJsonNumber(out, (*axis)[k]);
            }
            out += "]";
        }
    } else {
        out += ", \"g\": [";
        const std::array<double, 5> fields = recordFields(e);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k > 0) {
                out += ", ";
            }
            appendJsonNumber(out, fields[k]);
        }
        out += "]";
    }
    if (isTextRecord(e)) {
        out += ", \"text\": ";
        appendString(out, store.text(e));
    }
    out += "}";
}

}  // namespace

// The buffer is checked only after each layer and each element, the parts that can be numerous.
// The head and the scales wait in the buffer for the next check. A failed write returns false at
// once and leaves incomplete JSON in the stream.
bool writeDrawingJson(std::ostream& stream, const DrawingModel& model) {
    JsonWriter writer(stream);
    std::string& out = writer.buffer();
    appendHead(out, model);
    out += "],\n \"layers\": [";
    for (std::size_t i = 0; i < model.layers.size(); ++i) {
        appendLayer(out, model.layers[i], i == 0);
        if (!writer.flushIfLarge()) {
            return false;
        }
    }
    out += "],\n \"scales\": [";
    appendScales(out, model.scales);
    out += "],\n \"elements\": [";
    const ElementStore& store = model.store;
    for (std::size_t i = 0; i < store.elementCount(); ++i) {
        appendElement(out, store, store.elementArray()[i], i == 0);
        if (!writer.flushIfLarge()) {
            return false;
        }
    }
    out += "],\n \"warning\": ";
    // The warning goes to appendJsonString as it is, without the Windows-1252 conversion applied
    // to drawing texts. No warning gives null.
    if (model.loadWarning().empty()) {
        out += "null";
    } else {
        appendJsonString(out, model.loadWarning());
    }
    out += "}\n";
    return writer.flush();
}

std::string drawingJson(const DrawingModel& model) {
    std::ostringstream out;
    writeDrawingJson(out, model);
    return std::move(out).str();
}

std::string drawingSummary(const DrawingModel& model) {
    std::string out;
    out += "Datei: " + printableFileName(model.currentDrawingPath) + "\n";
    out += "Format: Version " + std::to_string(model.version) + "\n";
    static const std::array<std::pair<int, const char*>, 5> shown = {{
        {kInfoProject, "Projekt"},
        {kInfoStructure, "Bauwerk"},
        {kInfoBuildingPart, "Bauteil"},
        {kInfoSavedAs, "gespeichert unter"},
        {kInfoDate, "Datum"},
    }};
    // A slot without text still prints its label with nothing after it, so all five lines always
    // appear.
    for (const auto& [slot, label] : shown) {
        const auto text = model.drawingInfo.text(static_cast<std::size_t>(slot));
        out += std::string(label) + ": " + (text ? printableDrawingText(*text) : std::string()) + "\n";
    }
    out += "Bemerkungen:\n";
    // A remark slot can hold several lines. Each becomes its own line, indented by two spaces, and
    // empty slots add nothing.
    for (int slot = kInfoRemarkFirst; slot <= kInfoRemarkLast; ++slot) {
        if (const auto text = model.drawingInfo.text(static_cast<std::size_t>(slot))) {
            for (const std::string& line : splitRemarkLines(*text)) {
                out += "  " + printableDrawingText(line) + "\n";
            }
        }
    }

    out += "Folien: " + std::to_string(model.layers.size()) +
           " (an: " + std::to_string(model.visibleLayerCount()) + ")\n";
    for (const LayerEntry& layer : model.layers) {
        char number[16];
        // Right-aligns the number in five columns, for example layer 7 as "    7", so the an/aus
        // column lines up.
        std::snprintf(number, sizeof number, "%5d", layer.number);
        out += std::string("  ") + number + (layer.visible ? "  an   " : "  aus  ") +
               printableDrawingText(layer.name) + "\n";
    }

    out += "Maßstäbe:";
    for (const auto& scale : model.scales.entries()) {
        out += " 1:" + std::to_string(scale.denominator) + " (" + std::to_string(scale.count) + ")";
    }
    out += "\n";

    static const std::array<const char*, 7> kindLabels = {
        "Linien", "Kreise", "Bögen", "Texte", "Vielecke", "Rechtecke", "Flächen"};
    // Counted by the kind's numeric value. A kind of 7 or more has no label and appears in none of
    // the lines below, though the total comes from elementCount.
    std::array<std::size_t, 7> counts{};
    for (const Element& e : model.store.elements()) {
        const auto k = static_cast<std::size_t>(e.kind);
        if (k < counts.size()) {
            ++counts[k];
        }
    }
    out += "Elemente: " + std::to_string(model.store.elementCount()) + "\n";
    for (std::size_t k = 0; k < counts.size(); ++k) {
        out += std::string("  ") + kindLabels[k] + ": " + std::to_string(counts[k]) + "\n";
    }
    if (!model.loadWarning().empty()) {
        out += "Warnung: " + model.loadWarning() + "\n";
    }
    return out;
}

// Reads just the first three bytes. A file that cannot be opened, is shorter than three bytes or
// does not start with "KVN" gets its own message. Any other file is put down to an unsupported
// version.
std::string loadFailureReason(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "Die Datei kann nicht geöffnet werden.";
    }
    char magic[3] = {};
    file.read(magic, 3);
    if (file.gcount() < 3 || magic[0] != 'K' || magic[1] != 'V' || magic[2] != 'N') {
        return "Die Datei ist keine kvn-cad-Zeichnung.";
    }
    return "Die Version der Zeichnungsdatei wird nicht unterstützt.";
}

}  // namespace planora

/*
 * Runs the find, inspect, area and rooms commands. Each one parses its arguments into Options,
 * opens its drawings (zip files are expanded through CliZipInputs), works out its result and
 * writes it as readable text or JSON, or as CSV for rooms. inspect, area and rooms share
 * runOnDrawing, which handles help, option errors, the single drawing and its scale, and leaves
 * only the measuring to a lambda. find walks over all its drawings itself and builds its text and
 * its JSON side by side. Lengths and areas are converted from drawing units into metres at the
 * chosen scale, and exit codes are combined so the worst outcome is returned.
 */
#include "measure_commands.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "drawing_report.h"
#include "drawing_search.h"
#include "element_intake.h"
#include "exit_status.h"
#include "element_measures.h"
#include "json_text.h"
#include "open_drawing.h"
#include "regions.h"
#include "rooms_table.h"
#include "text_encoding.h"
#include "zip_input.h"

namespace planora {

namespace {

constexpr int kOk = cli::kExitSuccess;
constexpr int kUnreadable = cli::kExitUnreadable;
constexpr int kUsage = cli::kExitUsage;
constexpr int kNothingFound = cli::kExitNothingFound;

const char kHelp[] =
    "Aufruf:\n"
    "  planora-cli find ZEICHNUNG.akt... SUCHTEXT [--json]\n"
    "      jeder Text, der passt (Groß-/Kleinschreibung egal, ß = ss, ä = ae,\n"
    "      * für beliebig viele Zeichen, ? für eines): Datei, Text, Folie, Lage\n"
    "  planora-cli inspect ZEICHNUNG.akt X Y [--radius R] [--scale 1:N] [--json]\n"
    "      das Element, das dem Zeichnungspunkt (X, Y) am nächsten liegt, mit seinen Maßen\n"
    "  planora-cli area ZEICHNUNG.akt X Y [--scale 1:N] [--json]\n"
    "      die geschlossene Fläche um den Punkt (X, Y) mit Inhalt und Umfang\n"
    "  planora-cli rooms ZEICHNUNG.akt [--scale 1:N] [--csv | --json]\n"
    "      jede geschlossene Fläche, in der ein Text steht: Name, Fläche, Umfang, Folie\n"
    "\n"
    "X, Y und R sind in Zeichnungseinheiten, Längen und Flächen in m und m² beim Maßstab\n"
    "der Zeichnung (ihr erster Maßstab, sonst 1:100; --scale wählt einen anderen).\n"
    "Statt einer Zeichnung geht auch eine Zip-Datei.\n"
    "\n"
    "Rückgabewert: 0 bei Erfolg, 1 wenn eine Datei nicht eingelesen werden konnte,\n"
    "2 bei falschem Aufruf, 3 wenn eine Zeichnung beschädigt ist und nur zum Teil eingelesen\n"
    "wurde, 4 wenn nichts gefunden wurde (kein Treffer, kein Element, keine geschlossene\n"
    "Fläche, keine Räume).\n";

// Everything parseOptions collects. positional keeps files, search text and coordinates in the
// order given; scale and radius stay empty unless their option appeared.
struct Options {
    std::vector<std::string> positional;
    bool json = false;
    bool csv = false;
    std::optional<int> scale;
    std::optional<double> radius;
};

// Accepts only a whole string that from_chars reads as a finite double: "2.5" or "-3" pass, but
// "2.5m", "2,5", "inf" and "nan" do not.
std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// The drawing point X Y after the file of inspect and area; none when the arguments are not
// exactly a file and two numbers.
std::optional<GeometryPoint> filePoint(const Options& o) {
    // --csv is refused here because inspect and area have no CSV output.
    if (o.positional.size() != 3 || o.csv) {
        return std::nullopt;
    }
    const std::optional<double> x = parseNumber(o.positional[1]);
    const std::optional<double> y = parseNumber(o.positional[2]);
    if (!x || !y) {
        return std::nullopt;
    }
    return GeometryPoint{*x, *y};
}

// "1:50" or "50".
std::optional<int> parseScale(std::string text) {
    // rfind at position 0 is a prefix test, so "1:50" becomes "50", while "2:50" stays as it is
    // and fails to parse.
    if (text.rfind("1:", 0) == 0) {
        text.erase(0, 2);
    }
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Zero and negative denominators are refused, so any --scale that is accepted is at least 1.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v <= 0) {
        return std::nullopt;
    }
    return v;
}

// Reads the options; a German reason on failure.
std::optional<std::string> parseOptions(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            o.json = true;
        } else if (a == "--csv") {
            o.csv = true;
        } else if (a == "--scale" || a == "--radius") {
            if (i + 1 >= args.size()) {
                return "Nach " + a + " fehlt der Wert.";
            }
            const std::string& v = args[++i];
            // The assignment stores the parsed value, and whether that value is empty decides the
            // error in the same step.
            if (a == "--scale" && !(o.scale = parseScale(v))) {
                return "Der Maßstab \"" + v + "\" ist keiner (erwartet z. B. 1:50).";
            }
            // A radius must be finite and above zero, so "--radius 0" is refused.
            if (a == "--radius" && (!(o.radius = parseNumber(v)) || *o.radius <= 0)) {
                return "Der Radius \"" + v + "\" ist keine positive Zahl.";
            }
        } else if (a.size() > 1 && a[0] == '-' && !parseNumber(a)) {
            return "Unbekannte Option \"" + a + "\".";
        } else {
            o.positional.push_back(a);
        }
    }
    // Checked after the loop, so the order of the two flags makes no difference.
    if (o.json && o.csv) {
        return "--json und --csv gehen nicht zusammen.";
    }
    return std::nullopt;
}

// Writes the reason, a blank line and this command group's help, then returns kUsage.
int usage(std::ostream& err, const std::string& why) {
    err << "planora-cli: " << why << "\n\n" << kHelp;
    return kUsage;
}

// Reads the options of a command; the exit status when the command is done already (its help
// was asked for, or the options are wrong).
std::optional<int> readOptions(const std::vector<std::string>& args, Options& o, std::ostream& out,
                               std::ostream& err) {
    // --help counts only as the sole argument; together with other arguments it reaches
    // parseOptions and is rejected as an unknown option.
    if (args.size() == 1 && args[0] == "--help") {
        out << kHelp;
        return kOk;
    }
    if (const auto why = parseOptions(args, o)) {
        return usage(err, *why);
    }
    return std::nullopt;
}

// An opened drawing with the name to show for it.
struct Opened {
    // openOne fills this from a result that has passed the ok() check, so the code that reads it
    // dereferences it without testing.
    std::optional<DrawingModel> model;
    std::string name;
    // Set when the drawing was read with a warning; found turns it into kExitDamaged.
    bool damaged = false;
};

// The status of a run that found something, given the drawing it looked at.
int found(const Opened& d) {
    return d.damaged ? cli::kExitDamaged : kOk;
}

std::optional<Opened> openOne(const CliDrawing& drawing, std::ostream& err) {
    OpenResult opened = openDrawing(drawing.path, figureOpenOptions());
    if (!opened.ok()) {
        const std::string reason =
            opened.error.empty() ? loadFailureReason(drawing.path) : opened.error;
        err << "Einlesefehler: " << reason << " (" << drawing.shownName << ")\n";
        return std::nullopt;
    }
    if (!opened.warning.empty()) {
        err << "Warnung: " << opened.warning << " (" << drawing.shownName << ")\n";
    }
    // The warning decides the damaged flag here, after it has already been reported on err.
    return Opened{std::move(opened.model), drawing.shownName, !opened.warning.empty()};
}

// The single drawing of inspect, area and rooms (a zip file must hold exactly one).
std::optional<Opened> openSingle(CliZipInputs& zips, const std::string& arg, std::ostream& err,
                                 int& status) {
    const auto drawings = zips.expand({arg}, err);
    // Set to kUnreadable before the checks, so both this return and a failed openOne leave it
    // correct. The caller reads it only when no drawing comes back.
    status = kUnreadable;
    if (!drawings) {
        return std::nullopt;
    }
    // Any count other than one is a wrong call (kUsage) rather than an unreadable file, since the
    // user has to pick a drawing.
    if (drawings->size() != 1) {
        err << "planora-cli: " << arg << " enthält mehr als eine Zeichnung; bitte eine wählen.\n";
        status = kUsage;
        return std::nullopt;
    }
    return openOne(drawings->front(), err);
}

// Adds the key only when the element has that measure, so each JSON object carries just the
// measures that apply to its kind.
void appendMetres(std::string& json, const char* key, const std::optional<double>& units,
                  double scale) {
    if (units) {
        json += std::string(",\"") + key + "\":";
        appendJsonNumber(json, realLengthMetres(*units, scale));
    }
}

std::string inspectJson(const Opened& d, const Element& e, std::size_t index,
                        const ElementMeasures& m, double scale) {
    std::string j = "{\"file\":";
    appendJsonString(j, printableFileName(d.name));
    // The cast to long long makes a scale of 100.0 print as 100 rather than as to_string's
    // "100.000000".
    j += ",\"scale\":" + std::to_string(static_cast<long long>(scale)) + ",\"element\":" +
         std::to_string(index) + ",\"kind\":";
    appendJsonString(j, m.kindKey);
    j += ",\"layer\":" + std::to_string(e.layer()) + ",\"layer_name\":";
    // Layer names are converted from CP1252 to UTF-8 first, because appendJsonString takes UTF-8.
    appendJsonString(j, toUtf8FromCp1252(layerName(*d.model, e.layer())));
    j += ",\"pen\":" + std::to_string(e.penField) + ",\"line_style\":" +
         std::to_string(e.lineStyle) + ",\"x\":";
    appendJsonNumber(j, m.reference.x);
    j += ",\"y\":";
    appendJsonNumber(j, m.reference.y);
    appendMetres(j, "length_m", m.length, scale);
    appendMetres(j, "radius_m", m.radius, scale);
    appendMetres(j, "circumference_m", m.circumference, scale);
    appendMetres(j, "arc_length_m", m.arcLength, scale);
    appendMetres(j, "perimeter_m", m.perimeter, scale);
    appendMetres(j, "text_height_m", m.textHeight, scale);
    if (m.area) {
        j += ",\"area_m2\":";
        appendJsonNumber(j, realAreaSquareMetres(*m.area, scale));
    }
    // Angles are written as measured, without applying the scale, and a missing angle leaves its
    // key out.
    for (const auto& [key, v] : {std::pair{"start_angle", m.startAngle},
                                 std::pair{"end_angle", m.endAngle},
                                 std::pair{"text_angle", m.textAngle}}) {
        if (v) {
            j += std::string(",\"") + key + "\":";
            appendJsonNumber(j, *v);
        }
    }
    if (m.corners) {
        j += ",\"corners\":" + std::to_string(*m.corners);
    }
    if (m.text) {
        j += ",\"text\":";
        appendJsonString(j, toUtf8FromCp1252(*m.text));
    }
    return j + "}\n";
}

// Gives one labelled line with three decimals, or an empty string when the measure is missing, so
// inspectText can concatenate every candidate line.
std::string metresText(const char* label, const std::optional<double>& units, double scale) {
    return units ? std::string(label) + ": " + germanNumber(realLengthMetres(*units, scale), 3) +
                       " m\n"
                 : std::string();
}

std::string inspectText(const Opened& d, const Element& e, const ElementMeasures& m,
                        double scale) {
    std::string t = m.kindLabel + " auf Folie " + std::to_string(e.layer());
    const std::string layer = toUtf8FromCp1252(layerName(*d.model, e.layer()));
    t += layer.empty() ? "" : " (" + layer + ")";
    t += ", Stift " + std::to_string(e.penField) + ", Linienart " + std::to_string(e.lineStyle) +
         "\n";
    // Each line appears only when its measure is set; both circumference and perimeter use the
    // label Umfang.
    t += metresText("Länge", m.length, scale) + metresText("Radius", m.radius, scale) +
         metresText("Umfang", m.circumference, scale) +
         metresText("Bogenlänge", m.arcLength, scale) + metresText("Umfang", m.perimeter, scale) +
         metresText("Texthöhe", m.textHeight, scale);
    if (m.area) {
        t += "Fläche: " + germanNumber(realAreaSquareMetres(*m.area, scale), 2) + " m²\n";
    }
    if (m.startAngle) {
        t += "Winkel: " + germanNumber(*m.startAngle, 2) + "° bis " +
             germanNumber(*m.endAngle, 2) + "°\n";
    }
    if (m.corners) {
        t += "Ecken: " + std::to_string(*m.corners) + "\n";
    }
    if (m.text) {
        t += "Text: " + toUtf8FromCp1252(*m.text) + " (Winkel " + germanNumber(*m.textAngle, 1) +
             "°)\n";
    }
    // Ends with the scale used, so the reader knows what the metres were computed at.
    return t + "Maßstab 1:" + std::to_string(static_cast<long long>(scale)) + "\n";
}

// Flushes before checking the stream, so a failed buffered write shows up now; the callers then
// return kUnreadable.
bool writeOut(std::ostream& out, std::ostream& err, const std::string& text) {
    out << text;
    out.flush();
    if (!out) {
        err << "planora-cli: Die Ausgabe kann nicht geschrieben werden.\n";
        return false;
    }
    return true;
}

// The larger side of the drawing's extents, with 1e-9 as the floor so the derived pick radius is
// never zero, and 1.0 when there are no extents. For example, extents of 20 by 8 units give 20.
double drawingSize(const DrawingModel& m) {
    const std::optional<GeometryBox> b = drawingExtentsOf(m.store);
    return b ? std::max({b->xmax - b->xmin, b->ymax - b->ymin, 1e-9}) : 1.0;
}
// The text of area: the region's size, as JSON or for reading.
std::string areaText(const Opened& d, GeometryPoint at, const Region& region, double scale,
                     bool json) {
    // Area and perimeter are converted once and used by both output forms.
    const double area = realAreaSquareMetres(region.area, scale);
    const double perimeter = realLengthMetres(region.perimeter, scale);
    // Readable text rounds to two decimals, while JSON keeps the full double.
    if (!json) {
        return "Fläche: " + germanNumber(area, 2) + " m²\nUmfang: " + germanNumber(perimeter, 2) +
               " m\nMaßstab 1:" + std::to_string(static_cast<long long>(scale)) + "\n";
    }
    std::string text = "{\"file\":";
    appendJsonString(text, printableFileName(d.name));
    text += ",\"scale\":" + std::to_string(static_cast<long long>(scale)) + ",\"x\":";
    appendJsonNumber(text, at.x);
    text += ",\"y\":";
    appendJsonNumber(text, at.y);
    text += ",\"area_m2\":";
    appendJsonNumber(text, area);
    text += ",\"perimeter_m\":";
    appendJsonNumber(text, perimeter);
    // Only the number of holes is written, not their shapes.
    return text + ",\"holes\":" + std::to_string(region.holes.size()) + "}\n";
}

// The text of rooms: a row a room, as CSV, JSON or for reading.
std::string roomsText(const Opened& d, const std::vector<RoomRow>& rows, double scale,
                      const Options& o) {
    std::string text;
    // csv is tested first; parseOptions has already refused csv together with json.
    if (o.csv) {
        text = roomsCsv(rows);
    } else if (o.json) {
        text = "{\"file\":";
        appendJsonString(text, printableFileName(d.name));
        text += ",\"scale\":" + std::to_string(static_cast<long long>(scale)) + ",\"rooms\":[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A comma goes before every room except the first.
            text += i ? ",{\"name\":" : "{\"name\":";
            appendJsonString(text, rows[i].name);
            text += ",\"area_m2\":";
            appendJsonNumber(text, rows[i].areaSquareMetres);
            text += ",\"perimeter_m\":";
            appendJsonNumber(text, rows[i].perimeterMetres);
            text += ",\"layer\":" + std::to_string(rows[i].layer) + ",\"text\":";
            appendJsonString(text, rows[i].texts);
            text += "}";
        }
        text += "]}\n";
    } else {
        // Readable rows are tab-separated (name, area, perimeter, layer number) and leave out the
        // texts that JSON carries.
        for (const RoomRow& row : rows) {
            text += row.name + "\t" + germanNumber(row.areaSquareMetres, 2) + " m²\t" +
                    germanNumber(row.perimeterMetres, 2) + " m\tFolie " +
                    std::to_string(row.layer) + "\n";
        }
    }
    return text;
}

// What inspect, area or rooms made of its drawing: the text to write, and whether it found
// nothing all the same (rooms writes its empty table).
struct Measured {
    // nothingFound lets rooms write its empty table and still exit with kNothingFound. When
    // measure returns no Measured at all, nothing is written.
    std::string text;
    bool nothingFound = false;
};

// inspect, area and rooms: the options, which `accepts` must take (else `wrongCall` is the
// usage error), the one drawing and its scale, then `measure` on them. `measure` gives no text
// when it found nothing, having said why on standard error.
template <typename Accepts, typename Measure>
int runOnDrawing(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 Accepts&& accepts, const char* wrongCall, Measure&& measure) {
    Options o;
    if (const auto done = readOptions(args, o, out, err)) {
        return *done;
    }
    // accepts sees the options after the shared parsing, so each command checks its own positional
    // count and which options it allows.
    if (!accepts(o)) {
        return usage(err, wrongCall);
    }
    CliZipInputs zips;
    int status = kOk;
    // Every accepts requires at least one positional, so o.positional[0] is the file or zip.
    const auto d = openSingle(zips, o.positional[0], err, status);
    if (!d) {
        return status;
    }
    // An explicit --scale takes precedence; otherwise the drawing's default denominator is used,
    // which the help describes as its first scale, else 1:100.
    const double scale = o.scale ? *o.scale : defaultScaleDenominator(*d->model);
    const std::optional<Measured> m = measure(o, *d, scale);
    if (!m) {
        return kNothingFound;
    }
    // A write failure returns kUnreadable, the code that also covers output that could not be
    // written.
    if (!writeOut(out, err, m->text)) {
        return kUnreadable;
    }
    // A successful result still returns kExitDamaged when the drawing was read only in part.
    return m->nothingFound ? kNothingFound : found(*d);
}


}  // namespace

int runFindCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (const auto done = readOptions(args, o, out, err)) {
        return *done;
    }
    // At least one file plus the search text. The text is always the last positional, so every
    // positional before it is a file or zip.
    if (o.positional.size() < 2 || o.csv) {
        return usage(err, "find erwartet eine oder mehrere Dateien und einen Suchtext.");
    }
    const TextPattern pattern(o.positional.back());
    // A pattern that cannot be used is a wrong call, and its own problem text is the message.
    if (!pattern.usable()) {
        return usage(err, pattern.problemText());
    }
    CliZipInputs zips;
    const auto drawings =
        zips.expand({o.positional.begin(), o.positional.end() - 1}, err);
    if (!drawings) {
        return kUnreadable;
    }
    // An unreadable drawing makes the status worse, but the loop goes on, so hits in the other
    // drawings are still reported.
    int status = kOk;
    std::size_t total = 0;
    // Text and JSON are both built for every hit, and only one of them is written at the end.
    std::string text, json = "{\"hits\":[";
    for (const CliDrawing& drawing : *drawings) {
        const auto d = openOne(drawing, err);
        if (!d) {
            status = cli::worseExitStatus(status, kUnreadable);
            continue;
        }
        status = cli::worseExitStatus(status, found(*d));
        findTexts(*d->model, pattern, [&](const TextHit& h) {
            const std::string layer = toUtf8FromCp1252(layerName(*d->model, h.layer));
            // total counts hits over all drawings; the post-increment puts a comma before every
            // hit except the first.
            json += total++ ? ",{\"file\":" : "{\"file\":";
            appendJsonString(json, printableFileName(d->name));
            json += ",\"text\":";
            appendJsonString(json, toUtf8FromCp1252(h.text));
            json += ",\"layer\":" + std::to_string(h.layer) + ",\"layer_name\":";
            appendJsonString(json, layer);
            json += std::string(",\"visible\":") + (h.layerVisible ? "true" : "false") + ",\"x\":";
            appendJsonNumber(json, h.base.x);
            json += ",\"y\":";
            appendJsonNumber(json, h.base.y);
            json += "}";
            text += printableFileName(d->name) + "\t" + toUtf8FromCp1252(h.text) + "\tFolie " +
                    std::to_string(h.layer) + (layer.empty() ? "" : " (" + layer + ")") +
                    (h.layerVisible ? "" : " [aus]") + "\t" + germanNumber(h.base.x, 3) + "\t" +
                    germanNumber(h.base.y, 3) + "\n";
            return true;
        });
    }
    // The JSON is closed here, so a search with no hits still writes an empty hits array.
    if (!writeOut(out, err, o.json ? json + "]}\n" : text)) {
        return kUnreadable;
    }
    // No hits at all combines kNothingFound with the earlier status; with hits, the status from
    // the drawings stands.
    return total == 0 ? cli::worseExitStatus(status, kNothingFound) : status;
}

int runInspectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // inspect takes a file and a point, plus optional --radius and --scale; filePoint refuses
    // --csv.
    const auto accepts = [](const Options& o) { return filePoint(o).has_value(); };
    return runOnDrawing(
        args, out, err, accepts, "inspect erwartet eine Datei und einen Punkt X Y.",
        [&err](const Options& o, const Opened& d, double scale) -> std::optional<Measured> {
            const GeometryPoint at = *filePoint(o);
            // Without --radius, the pick radius is half a percent of the drawing's larger side; a
            // drawing 20 units wide gives 0.1.
            const double radius = o.radius ? *o.radius : drawingSize(*d.model) * 0.005;
            // Only the first entry of picked is measured and shown.
            const auto picked = pickElements(d.model->store, at, radius);
            if (picked.empty()) {
                err << "planora-cli: Beim Punkt (" << germanNumber(at.x, 3) << "; "
                    << germanNumber(at.y, 3) << ") liegt kein sichtbares Element.\n";
                return std::nullopt;
            }
            const Element& e = d.model->store.elements()[picked.front().element];
            const ElementMeasures m = *measureElement(d.model->store, e);
            // The element number in the JSON is the index of the element in the store's element
            // list.
            return Measured{o.json ? inspectJson(d, e, picked.front().element, m, scale)
                                   : inspectText(d, e, m, scale)};
        });
}

int runAreaCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // area takes no --radius, because its region is found from the point alone.
    const auto accepts = [](const Options& o) { return filePoint(o) && !o.radius; };
    return runOnDrawing(
        args, out, err, accepts, "area erwartet eine Datei und einen Punkt X Y.",
        [&err](const Options& o, const Opened& d, double scale) -> std::optional<Measured> {
            const GeometryPoint at = *filePoint(o);
            const RegionResult r = regionAround(d.model->store, at);
            if (!r.region) {
                // The problem text says why the point has no closed region; nothing goes to
                // standard output, and the status is kNothingFound.
                err << "planora-cli: " << regionProblemText(r.problem) << "\n";
                return std::nullopt;
            }
            return Measured{areaText(d, at, *r.region, scale, o.json)};
        });
}

int runRoomsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // rooms takes exactly one file, with no point and no radius.
    const auto accepts = [](const Options& o) { return o.positional.size() == 1 && !o.radius; };
    return runOnDrawing(
        args, out, err, accepts, "rooms erwartet genau eine Datei.",
        [&err](const Options& o, const Opened& d, double scale) -> std::optional<Measured> {
            const RoomsResult rooms = findRooms(d.model->store);
            // A region problem ends rooms with no output, whereas an empty list of rooms still
            // writes the empty table.
            if (rooms.problem != RegionProblem::None) {
                err << "planora-cli: " << regionProblemText(rooms.problem) << "\n";
                return std::nullopt;
            }
            // The rows already hold their values in metres at this scale, so roomsText only
            // formats them.
            const std::vector<RoomRow> rows = roomRows(d.model->store, rooms.rooms, scale);
            return Measured{roomsText(d, rows, scale, o), rows.empty()};
        });
}

}  // namespace planora

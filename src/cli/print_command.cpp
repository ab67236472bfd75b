/*
 * Parses the words of "print" and "export" into a CliPrint, turns them together with the drawing
 * into ScaledPrintOptions, and sends the sheets to a CUPS queue or writes them to a PDF.
 * runPrintCommand and runScaledExport share parse, then each rejects the options the other command
 * owns, and both end in printOrWrite. printOrWrite opens the drawing, hides layers, builds the
 * options and then calls printScaled or writeScaledPdf. buildOptions checks scale, paper,
 * printable area, calibration and requested sheets, and ends with a trial layout, so every refusal
 * is told before anything is printed or written.
 */
#include "print_command.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "drawing_report.h"
#include "exit_status.h"
#include "open_drawing.h"
#include "output_targets.h"
#include "print_stop.h"
#include "renderer.h"
#include "scaled_print.h"
#include "text_encoding.h"

namespace planora {
namespace {

// Shown for a sole --help or -h and after every usage error from parse, in both print and export.
const char* const kPrintUsage =
    "Aufruf: planora-cli print ZEICHNUNG.akt --printer DRUCKER [Optionen]\n"
    "        planora-cli export ZEICHNUNG.akt -o PLAN.pdf --scale … [Optionen]\n"
    "  --printer NAME       CUPS-Drucker (planora-cli print --list zeigt alle)\n"
    "  --scale 1:N|drawn|fit  Maßstab 1:N, wie gezeichnet (1 Einheit = 1 cm; Vorgabe)\n"
    "                       oder auf eine Seite eingepasst\n"
    "  --paper A4|A3|…|BxHmm  Papier (Vorgabe: das des Druckers, sonst A4)\n"
    "  --landscape          Querformat\n"
    "  --margin MM          nicht bedruckbarer Rand (Vorgabe 10)\n"
    "  --overlap MM         Überlappung benachbarter Blätter (Vorgabe 10)\n"
    "  --pages A1,B2        nur diese Blätter (Spalte A, B, … von links, Reihe 1, 2, …\n"
    "                       von oben)\n"
    "  --black | --grey     alles schwarz / in Graustufen (Vorgabe: Stiftfarben)\n"
    "  --copies N           Anzahl der Kopien (nur print)\n"
    "  --calibration X[,Y]  Kalibrierfaktoren (Vorgabe: die für den Drucker gemerkten)\n"
    "  --title              Titelleiste mit Dateiname, Maßstab, Datum und 10-cm-Maßstab\n"
    "  --no-marks           ohne Schnitt- und Klebemarken\n"
    "  --no-key             ohne Blattkennung am unteren Rand\n"
    "  --layer-off N        Folie N ausschalten (mehrfach möglich)\n"
    "  --test-cross         nur das Kalibrierkreuz (100 mm × 100 mm) drucken\n"
    "Ausgabe: Anzahl der Blätter und der gedruckte Maßstab. Rückgabewert: 0 gedruckt,\n"
    "1 Zeichnung nicht lesbar, Auftrag abgelehnt oder mit Strg+C abgebrochen (der Auftrag\n"
    "wird dann beim Drucker entfernt), 2 falscher Aufruf (auch unbekannter Drucker,\n"
    "ungültiger Maßstab, Papier kleiner als die Ränder, zu viele Blätter).\n";

// The parsed command line of both commands; output is only allowed for export and queue only for
// print, which runScaledExport and runPrintCommand enforce. The defaults mean the drawn scale, 10
// mm margin and overlap, pen colours, one copy, and marks and key line on.
struct CliPrint {
    std::string input;
    std::string output;  // export
    std::string queue;   // print
    std::string scale = "drawn";
    std::optional<std::string> paper;
    bool landscape = false;
    double marginMm = 10.0;
    double overlapMm = 10.0;
    std::vector<std::string> pages;
    PrintColourMode colour = PrintColourMode::Colour;
    int copies = 1;
    std::optional<std::pair<double, double>> calibration;
    bool title = false;
    bool marks = true;
    bool key = true;
    bool testCross = false;
    bool list = false;
    std::vector<int> layersOff;
};

// The whole word must be a finite number: "10mm" fails because parsing stops before the end, an
// empty word fails, and "inf" or "nan" are turned away by the isfinite check.
std::optional<double> number(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// "A3" or "WxHmm", as the paper lies in portrait; none for anything else.
std::optional<PaperSize> paperByName(const std::string& name) {
    // Named papers are tried first; only then is the custom "WxHmm" form parsed.
    if (auto p = standardPaper(QString::fromStdString(name))) {
        return p;
    }
    std::string s = name;
    // The custom form needs at least four characters, a trailing "mm" and an 'x'.
    if (s.size() < 4 || s.substr(s.size() - 2) != "mm" || s.find('x') == std::string::npos) {
        return std::nullopt;
    }
    const auto x = s.find('x');
    // For "500x700mm" the 'x' is at 3, so w is "500" and h is the 3 characters after it, "700";
    // "1x2x3mm" fails because h becomes "2x3".
    const auto w = number(s.substr(0, x)), h = number(s.substr(x + 1, s.size() - x - 3));
    if (!w || !h || !(*w > 0 && *w <= 5000) || !(*h > 0 && *h <= 5000)) {
        return std::nullopt;
    }
    // Stored in portrait, so "700x500mm" equals "500x700mm"; buildOptions swaps the sides for
    // --landscape. The name is kept as typed.
    return PaperSize{QString::fromStdString(name), std::min(*w, *h), std::max(*w, *h)};
}

// Empty pieces such as in "A1,,B2" are dropped, and each piece is uppercased so "a1" matches the
// sheet key "A1"; duplicates stay.
std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, ',');) {
        if (!part.empty()) {
            std::transform(part.begin(), part.end(), part.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            parts.push_back(part);
        }
    }
    return parts;
}

// `a` is the option and `v` the word after it; returns a German message or none. Scale and paper
// are stored unchecked here and are validated later in buildOptions and choosePaper.
std::optional<std::string> parseValue(const std::string& a, const std::string& v, CliPrint& o) {
    if (a == "-o" || a == "--output") {
        o.output = v;
    } else if (a == "--printer") {
        o.queue = v;
    } else if (a == "--scale") {
        o.scale = v;
    } else if (a == "--paper") {
        o.paper = v;
    } else if (a == "--margin" || a == "--overlap") {
        const auto mm = number(v);
        if (!mm || *mm < 0 || *mm > 1000) {
            return "Ungültiger Wert bei " + a + " (Millimeter, z. B. 10).";
        }
        (a == "--margin" ? o.marginMm : o.overlapMm) = *mm;
    } else if (a == "--pages") {
        o.pages = splitList(v);
    } else if (a == "--copies") {
        const auto n = number(v);
        // A fractional count such as 2.5 fails because it differs from its int cast.
        if (!n || *n < 1 || *n > 999 || *n != static_cast<int>(*n)) {
            return std::string("Ungültige Anzahl bei --copies (1 bis 999).");
        }
        o.copies = static_cast<int>(*n);
    } else if (a == "--calibration") {
        // With no comma, substr(0, npos) is the whole word and y repeats x, so "1.02" gives 1.02
        // on both axes; "1.02,0.99" sets them apart. Both must lie strictly between 0.5 and 2.
        const auto comma = v.find(',');
        const auto x = number(v.substr(0, comma));
        const auto y = comma == std::string::npos ? x : number(v.substr(comma + 1));
        if (!x || !y || !(*x > 0.5 && *x < 2.0) || !(*y > 0.5 && *y < 2.0)) {
            return std::string("Ungültige Kalibrierfaktoren bei --calibration (z. B. 1.02,0.99).");
        }
        o.calibration = std::pair{*x, *y};
    } else if (a == "--layer-off") {
        const auto n = number(v);
        // Any whole number of at least 0 is accepted here; there is no upper bound.
        if (!n || *n < 0 || *n != static_cast<int>(*n)) {
            return std::string("Ungültige Foliennummer bei --layer-off.");
        }
        o.layersOff.push_back(static_cast<int>(*n));
    } else {
        return "Unbekannte Option: " + a;
    }
    return std::nullopt;
}

// Words in `flags` take no value; any other word starting with '-' takes the next word as its
// value, even when that word also starts with '-'. A lone "-" counts as the drawing.
std::optional<std::string> parse(const std::vector<std::string>& args, CliPrint& o) {
    static const std::set<std::string> flags = {"--landscape", "--black",   "--grey",
                                                "--title",     "--no-marks", "--no-key",
                                                "--test-cross", "--list"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (flags.count(a) != 0) {
            // Each flag sets only its own field, so their order does not matter, except for
            // --black and --grey, where the last one given wins.
            o.landscape = o.landscape || a == "--landscape";
            o.colour = a == "--black"  ? PrintColourMode::Black
                       : a == "--grey" ? PrintColourMode::Grey
                                       : o.colour;
            o.title = o.title || a == "--title";
            o.marks = o.marks && a != "--no-marks";
            o.key = o.key && a != "--no-key";
            o.testCross = o.testCross || a == "--test-cross";
            o.list = o.list || a == "--list";
        } else if (a.size() > 1 && a[0] == '-') {
            if (i + 1 >= args.size()) {
                return "Option " + a + " braucht einen Wert.";
            }
            if (auto problem = parseValue(a, args[++i], o)) {
                return problem;
            }
        } else if (o.input.empty()) {
            o.input = a;
        } else {
            return std::string("Es wird genau eine Zeichnung gedruckt.");
        }
    }
    // Only --test-cross and --list can do without a drawing, since neither reads one.
    if (o.input.empty() && !o.testCross && !o.list) {
        return std::string("Keine Zeichnung angegeben.");
    }
    return std::nullopt;
}

// The scale the drawing was drawn at: the first of its scales, else 1:100.
int drawingDenominator(const DrawingModel& model) {
    // Entries with a zero or negative denominator are skipped: entries 0 and 50 give 50.
    for (const auto& entry : model.scales.entries()) {
        if (entry.denominator > 0) {
            return entry.denominator;
        }
    }
    return 100;
}

// The paper: as asked for, else the queue's default, else A4; German message for a bad name.
std::optional<PaperSize> choosePaper(const CliPrint& o, std::string& error) {
    // Only a bad --paper name sets `error`; the other paths always return a paper.
    if (o.paper) {
        auto p = paperByName(*o.paper);
        if (!p) {
            error = "Ungültiges Papierformat bei --paper (A4, A3, A2, A1, A0, A5, Letter, ein "
                    "Papiername der Drucker wie Tabloid oder z. B. 500x700mm).";
        }
        return p;
    }
    // Without a queue the list stays empty and the print server is not asked. An unknown queue, or
    // one whose default paper is not among its papers, falls through to the first standard paper.
    for (const PrintQueue& q : o.queue.empty() ? std::vector<PrintQueue>{} : printQueues()) {
        if (q.name == QString::fromStdString(o.queue)) {
            for (const PaperSize& p : q.papers) {
                if (p.name == q.defaultPaper) {
                    return p;
                }
            }
        }
    }
    return standardPapers().front();
}

}  // namespace
}  // namespace planora

namespace planora {
namespace {

// Exactly one of the two is meaningful: the options when they could be built, else the message for
// the user.
struct BuiltOptions {
    std::optional<ScaledPrintOptions> options;
    std::string error;
};

// The requested sheets as the layout's left-out set: every key of the grid not asked for.
std::optional<std::string> keepOnly(const std::vector<std::string>& pages,
                                    ScaledPrintOptions& options) {
    // The full grid is laid out first, with the settings the caller has already filled in, so the
    // keys that exist are known; a refused layout returns its error.
    const PrintLayoutResult all = layoutPrint(effectiveSettings(options));
    if (!all.layout) {
        return all.error;
    }
    std::set<std::string> keys;
    for (const Sheet& s : all.layout->sheets) {
        keys.insert(s.key);
    }
    // Every requested sheet must exist; the message gives the grid's columns × rows and its last
    // key.
    for (const std::string& page : pages) {
        if (keys.count(page) == 0) {
            return "Das Blatt " + page + " gibt es nicht; das Raster hat " +
                   std::to_string(all.layout->columns) + " × " +
                   std::to_string(all.layout->rows) + " Blätter (A1 bis " +
                   all.layout->sheets.back().key + ").";
        }
    }
    // The request is inverted: each key that is not asked for is added to leftOut, so duplicates
    // in `pages` do no harm.
    for (const std::string& key : keys) {
        if (std::find(pages.begin(), pages.end(), key) == pages.end()) {
            options.layout.leftOut.insert(key);
        }
    }
    return std::nullopt;
}

// Order: scale, paper and printable area are checked first; then the settings are filled; then the
// sheet selection; and last a trial layout. Any failure gives no options and the reason.
BuiltOptions buildOptions(const CliPrint& o, const DrawingModel& model, const std::string& name) {
    const PrintScaleParse scale = parsePrintScale(o.scale);
    if (!scale.scale) {
        return {std::nullopt, scale.error};
    }
    std::string error;
    const std::optional<PaperSize> paper = choosePaper(o, error);
    if (!paper) {
        return {std::nullopt, error};
    }
    const std::optional<GeometryBox> area = drawingPrintArea(model);
    if (!area) {
        return {std::nullopt, "Die Zeichnung zeigt nichts, was gedruckt werden könnte."};
    }
    ScaledPrintOptions options;
    PrintSettings& s = options.layout;
    // The paper comes in portrait, so landscape swaps its width and height.
    s.paperWidthMm = o.landscape ? paper->heightMm : paper->widthMm;
    s.paperHeightMm = o.landscape ? paper->widthMm : paper->heightMm;
    s.marginMm = o.marginMm;
    s.overlapMm = o.overlapMm;
    s.scale = *scale.scale;
    s.drawingDenominator = drawingDenominator(model);
    s.area = *area;
    // An explicit --calibration wins over the factors remembered for the queue; export has no
    // queue, so without the option it keeps the PrintSettings defaults.
    if (o.calibration) {
        s.calibrationX = o.calibration->first;
        s.calibrationY = o.calibration->second;
    } else if (!o.queue.empty()) {
        const QueueMemory memory = loadQueueMemory(QString::fromStdString(o.queue));
        s.calibrationX = memory.calibrationX;
        s.calibrationY = memory.calibrationY;
    }
    options.colourMode = o.colour;
    options.copies = o.copies;
    // One switch, --no-marks, turns off both the crop marks and the glue marks.
    options.cropMarks = options.glueMarks = o.marks;
    options.keyLine = o.key;
    options.titleStrip = o.title;
    options.fileName = QString::fromStdString(name);
    // keepOnly has to come after every layout setting, because paper, margins, overlap, scale and
    // area decide how many sheets the grid has.
    if (!o.pages.empty()) {
        if (auto problem = keepOnly(o.pages, options)) {
            return {std::nullopt, *problem};
        }
    }
    // Refusals of the layout (paper smaller than its margins, too many sheets) are the caller's
    // choice of options, told before anything is written.
    if (const PrintLayoutResult laid = layoutPrint(effectiveSettings(options)); !laid.layout) {
        return {std::nullopt, laid.error};
    }
    return {options, {}};
}

// One line per queue: its name, " (Standard)" for the default queue, then its paper names
// separated by spaces.
void listQueues(std::ostream& out) {
    for (const PrintQueue& q : printQueues()) {
        out << q.name.toStdString() << (q.isDefault ? " (Standard)" : "") << ":";
        for (const PaperSize& p : q.papers) {
            out << " " << p.name.toStdString();
        }
        out << "\n";
    }
}

// Reads the drawing, builds the options and prints or writes them.
int printOrWrite(const CliPrint& o, bool toQueue, std::ostream& out, std::ostream& err) {
    // toQueue chooses printing to o.queue; otherwise the sheets are written to o.output.
    OpenResult opened = openDrawing(o.input);
    if (!opened.ok()) {
        // An empty error text is replaced by loadFailureReason for the path.
        err << "Einlesefehler: "
            << (opened.error.empty() ? loadFailureReason(o.input) : opened.error) << " ("
            << printableFileName(o.input) << ")\n";
        return cli::kExitUnreadable;
    }
    // A warning means the drawing loaded only in part; it is still printed, but the run ends with
    // kExitDamaged.
    const bool damaged = !opened.warning.empty();
    if (damaged) {
        err << "Warnung: " << opened.warning << " (" << printableFileName(o.input) << ")\n";
    }
    DrawingModel& model = *opened.model;
    // Layers are switched off before buildOptions reads the model.
    for (int layer : o.layersOff) {
        model.setLayerVisible(layer, false);
    }
    // Only the file name, without folders, is handed on as the options' fileName.
    const std::string name = printableFileName(std::filesystem::path(o.input).filename().string());
    const BuiltOptions built = buildOptions(o, model, name);
    if (!built.options) {
        err << built.error << "\n";
        return cli::kExitUsage;
    }
    Renderer renderer;
    std::optional<PrintStopOnSignals> stopOnSignals;  // Ctrl+C cancels the job at the server
    if (toQueue) {
        // The signal guard exists only while printing; writing a PDF gets none.
        stopOnSignals.emplace();
    }
    const ScaledPrintResult result =
        toQueue ? printScaled(model, renderer, *built.options, QString::fromStdString(o.queue))
                : writeScaledPdf(model, renderer, *built.options,
                                 QString::fromStdString(o.output));
    // A refused or failed job uses the same status as an unreadable drawing.
    if (!result.ok) {
        err << result.message.toStdString() << "\n";
        return cli::kExitUnreadable;
    }
    out << result.message.toStdString() << "\n";
    return damaged ? cli::kExitDamaged : cli::kExitSuccess;
}

}  // namespace
}  // namespace planora

// Order of checks: a sole --help, then parse, then --list (which ignores everything else), then a
// required queue, no -o, a queue that exists, and only then the calibration cross or the drawing.
int runPrintCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using namespace planora;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kPrintUsage;
        return cli::kExitSuccess;
    }
    CliPrint o;
    if (const auto problem = parse(args, o)) {
        err << *problem << "\n" << kPrintUsage;
        return cli::kExitUsage;
    }
    if (o.list) {
        listQueues(out);
        return cli::kExitSuccess;
    }
    if (o.queue.empty()) {
        err << "Kein Drucker angegeben (--printer).\n" << kPrintUsage;
        return cli::kExitUsage;
    }
    if (!o.output.empty()) {
        err << "print druckt; für eine PDF-Datei: planora-cli export … -o DATEI.pdf\n";
        return cli::kExitUsage;
    }
    if (!printQueueExists(QString::fromStdString(o.queue))) {
        err << "Den Drucker „" << o.queue << "“ gibt es nicht (planora-cli print --list).\n";
        return cli::kExitUsage;
    }
    // The cross needs no drawing. Its paper comes from choosePaper and is passed in portrait,
    // since --landscape is not applied here.
    if (o.testCross) {
        std::string error;
        const auto paper = choosePaper(o, error);
        if (!paper) {
            err << error << "\n";
            return cli::kExitUsage;
        }
        // Kept alive for the length of the calibration print, so Ctrl+C during it cancels the job
        // as well.
        const PrintStopOnSignals stopOnSignals;
        const ScaledPrintResult r = printCalibrationCross(QString::fromStdString(o.queue),
                                                          paper->widthMm, paper->heightMm);
        (r.ok ? out : err) << r.message.toStdString() << "\n";
        return r.ok ? cli::kExitSuccess : cli::kExitUnreadable;
    }
    return printOrWrite(o, true, out, err);
}

// Only exact words count, and a value such as a file named "--title" would count too; --black,
// --layer-off and -o alone do not make an export scaled.
bool isScaledExport(const std::vector<std::string>& args) {
    static const std::set<std::string> own = {"--scale",  "--pages",   "--overlap", "--landscape",
                                              "--grey",   "--margin",  "--title",   "--no-marks",
                                              "--no-key", "--calibration"};
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return own.count(a) != 0; });
}

int runScaledExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using namespace planora;
    CliPrint o;
    if (const auto problem = parse(args, o)) {
        err << *problem << "\n" << kPrintUsage;
        return cli::kExitUsage;
    }
    // Export needs -o and refuses the options that only print uses; a --copies other than 1 is
    // rejected.
    if (o.output.empty() || !o.queue.empty() || o.testCross || o.copies != 1) {
        err << "export schreibt die Blätter in eine PDF-Datei: -o DATEI.pdf (ohne --printer, "
               "--copies, --test-cross).\n";
        return cli::kExitUsage;
    }
    // The extension check ignores case, so ".PDF" is accepted.
    if (QString::fromStdString(o.output).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ==
        false) {
        err << "Blätter im Maßstab werden als PDF geschrieben: -o DATEI.pdf\n";
        return cli::kExitUsage;
    }
    // The output is checked against the input before the drawing is read; a refusal gives
    // kExitUnreadable.
    if (const auto problem = checkOutputTargets({o.input}, {o.output})) {
        err << *problem << "\n";
        return cli::kExitUnreadable;
    }
    return printOrWrite(o, false, out, err);
}

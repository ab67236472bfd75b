/*
 * Runs the export subcommand. It parses the arguments into Options, decides between one output
 * file and a folder with one file per drawing, and derives and checks every target. It then loads
 * and exports each drawing in turn with one shared Renderer. A single file takes its format from
 * its extension, a folder from --format or else DXF. Statuses are merged with worseExitStatus, so
 * one failed drawing does not stop the rest.
 */
#include "export_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "drawing_export.h"
#include "drawing_report.h"
#include "exit_status.h"
#include "open_drawing.h"
#include "output_targets.h"
#ifdef PLANORA_HAVE_PRINT
#include "print_command.h"
#endif
#include "renderer.h"
#include "text_encoding.h"

namespace planora {
namespace {

const char* const kUsage =
    "Aufruf: planora-cli export ZEICHNUNG.akt... -o AUSGABE [Optionen]\n"
    "  -o DATEI|ORDNER      Ausgabedatei (.dxf, .pdf, .svg oder .png); bei mehreren\n"
    "                       Zeichnungen ein Ordner, in den je Zeichnung eine Datei kommt\n"
    "  --format dxf|pdf|svg|png  Format der Dateien im Ausgabeordner (Vorgabe dxf)\n"
    "  --background RRGGBB|none  Hintergrund (Vorgabe 000000, mit --black oder --paper\n"
    "                       weißes Papier)\n"
    "  --units real|paper   DXF in Millimetern der Wirklichkeit beim Maßstab der Zeichnung\n"
    "                       (Vorgabe) oder in Zentimetern auf dem Papier\n"
    "  --paper A4|A3|A2|A1|A0|BxHmm  PDF auf Papier dieser Größe (sonst so groß wie die\n"
    "                       Zeichnung, 1 Einheit = 1 cm)\n"
    "  --true-scale         mit --paper: 1 Einheit = 1 cm auf dem Papier; größere Zeichnungen\n"
    "                       auf mehrere Blätter mit 1 cm Überlappung und Schnittmarken\n"
    "  --black              alle Linien und Texte schwarz\n"
    "  --layer-off N        Folie N ausschalten (mehrfach möglich)\n"
    "  --scale 1:N|drawn|fit  PDF-Blätter im Maßstab, wie planora-cli print (dort die\n"
    "                       weiteren Optionen: --pages, --overlap, --landscape, --grey, …)\n";

struct Options {
    std::vector<std::string> inputs;
    std::string output;
    std::optional<ExportFormat> folderFormat;
    DxfUnits units = DxfUnits::RealWorld;
    bool black = false;
    bool noBackground = false;
    std::optional<std::pair<double, double>> paperMm;
    bool trueScale = false;
    std::optional<std::uint32_t> background;
    std::vector<int> layersOff;
};

// "A4" .. "A0" or "WxHmm" (210x297mm) to width and height in millimetres.
std::optional<std::pair<double, double>> parsePaper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, std::pair<double, double>> named[] = {{"a4", {210, 297}},
                                                                              {"a3", {297, 420}},
                                                                              {"a2", {420, 594}},
                                                                              {"a1", {594, 841}},
                                                                              {"a0", {841, 1189}}};
    for (const auto& [name, size] : named) {
        if (s == name) {
            return size;
        }
    }
    // Needs text before "mm". The rest is split at the first 'x', and each side must be consumed
    // whole, so "500x700mm" gives 500 by 700 while "500x700x9mm" fails.
    if (s.size() < 3 || s.substr(s.size() - 2) != "mm") {
        return std::nullopt;
    }
    s.resize(s.size() - 2);
    const auto x = s.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    // The range tests below are negated so that a parsed NaN, which fails every comparison, is
    // rejected too.
    double w = 0, h = 0;
    const char* end = s.data() + s.size();
    const auto rw = std::from_chars(s.data(), s.data() + x, w);
    const auto rh = std::from_chars(s.data() + x + 1, end, h);
    // From a label to a plotter roll; the printable area inside 1 cm margins must not vanish.
    if (rw.ec != std::errc() || rw.ptr != s.data() + x || rh.ec != std::errc() || rh.ptr != end ||
        !(w >= 50 && w <= 5000) || !(h >= 50 && h <= 5000)) {
        return std::nullopt;
    }
    return std::pair{w, h};
}

// "RRGGBB" (an optional leading '#') to 0x00BBGGRR.
std::optional<std::uint32_t> parseColour(std::string s) {
    if (!s.empty() && s[0] == '#') {
        s.erase(0, 1);
    }
    std::uint32_t rgb = 0;
    // Exactly six hex digits are required even when from_chars succeeds. The return swaps red and
    // blue: "FF8000" parses to 0xFF8000 and comes back as 0x000080FF.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), rgb, 16);
    if (s.size() != 6 || ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Returns the first problem as a message, or nothing. An option with a value takes the next
// argument whatever it is, so "-o --black" makes "--black" the output, and a lone "-" counts as a
// drawing. A repeated option overrides the earlier one, except --layer-off, which collects its
// values.
std::optional<std::string> parse(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-o" || a == "--output") {
            if (!hasValue) {
                return "Option " + a + " braucht einen Wert.";
            }
            o.output = args[++i];
        } else if (a == "--format") {
            if (!hasValue || !(o.folderFormat = exportFormatByName(args[++i]))) {
                return "Ungültiges Format bei --format (" + exportFormatList(false) + ").";
            }
        } else if (a == "--units") {
            // A missing value becomes empty text and fails like any wrong word.
            const std::string v = hasValue ? args[++i] : std::string();
            if (v != "real" && v != "paper") {
                return std::string("Ungültige Einheit bei --units (real oder paper).");
            }
            o.units = v == "paper" ? DxfUnits::Paper : DxfUnits::RealWorld;
        } else if (a == "--paper") {
            if (!hasValue || !(o.paperMm = parsePaper(args[++i]))) {
                return std::string(
                    "Ungültiges Papierformat bei --paper (A4, A3, A2, A1, A0 oder z. B. "
                    "500x700mm).");
            }
        } else if (a == "--true-scale") {
            o.trueScale = true;
        } else if (a == "--background") {
            const std::string v = hasValue ? args[++i] : std::string();
            if (v == "none") {
                o.noBackground = true;
            } else if (!(o.background = parseColour(v))) {
                return std::string("Ungültige Farbe bei --background (erwartet RRGGBB oder none).");
            }
        } else if (a == "--black") {
            o.black = true;
        } else if (a == "--layer-off") {
            int layer = -1;
            const std::string v = hasValue ? args[++i] : std::string();
            const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), layer);
            if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || layer < 0) {
                return std::string("Ungültige Foliennummer bei --layer-off.");
            }
            o.layersOff.push_back(layer);
        } else if (a.size() > 1 && a[0] == '-') {
            return "Unbekannte Option: " + a;
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.inputs.empty()) {
        return std::string("Keine Zeichnung angegeben.");
    }
    if (o.output.empty()) {
        return std::string("Keine Ausgabe angegeben (-o).");
    }
    if (o.trueScale && !o.paperMm) {
        return std::string("--true-scale braucht ein Papierformat (--paper).");
    }
    return std::nullopt;
}

ExportOptions exportOptions(const Options& o, ExportFormat format, const Renderer& renderer) {
    ExportOptions options;
    options.format = format;
    options.units = o.units;
    // With no background options the background is the renderer's colour. --paper without a colour
    // leaves it unset, as does --background none. An explicit colour is used even with --paper.
    if (!o.noBackground && (o.background || !o.paperMm)) {
        options.background = renderer.backgroundColour();
    }
    if (o.paperMm) {
        options.pageWidthMm = o.paperMm->first;
        options.pageHeightMm = o.paperMm->second;
        options.trueScale = o.trueScale;
    }
    return options;
}

// Exports one drawing; 0 on success, 1 when it could not be read or written.
int exportOne(const Options& o, const std::string& input, const std::string& target,
              Renderer& renderer, const ExportOptions& options, std::ostream& out,
              std::ostream& err) {
    // A failed load is reported with the loader's message, or with loadFailureReason when the
    // loader gave none, and ends only this drawing.
    OpenResult opened = openDrawing(input);
    if (!opened.ok()) {
        err << "Einlesefehler: "
            << (opened.error.empty() ? loadFailureReason(input) : opened.error) << " ("
            << printableFileName(input) << ")\n";
        return cli::kExitUnreadable;
    }
    // A drawing loaded with a warning is still exported but returns kExitDamaged.
    const bool damaged = !opened.warning.empty();
    if (damaged) {
        err << "Warnung: " << opened.warning << " (" << printableFileName(input) << ")\n";
    }
    DrawingModel& model = *opened.model;
    for (int layer : o.layersOff) {
        model.setLayerVisible(layer, false);
    }
    // The renderer serves every drawing of the run. Its element cache is cleared before and after
    // each export so that one drawing's cached elements are not reused for another.
    renderer.invalidateElementCache();
    const ExportResult result = exportDrawing(model, renderer, target, options);
    renderer.invalidateElementCache();
    if (!result.error.empty()) {
        err << result.error << " (" << printableFileName(input) << ")\n";
        return cli::kExitUnreadable;
    }
    // Skipped elements only produce a warning, and the status stays success or damaged.
    const std::size_t skipped = result.skipped;
    if (skipped > 0) {
        err << "Warnung: " << skipped
            << (skipped == 1 ? " Element mit ungültiger Geometrie wurde"
                             : " Elemente mit ungültiger Geometrie wurden")
            << " nicht exportiert (" << printableFileName(input) << ")\n";
    }
    out << printableFileName(input) << " -> " << printableFileName(target) << "\n";
    return damaged ? cli::kExitDamaged : cli::kExitSuccess;
}

}  // namespace
}  // namespace planora

int runExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using namespace planora;
    namespace fs = std::filesystem;
    // Help is recognised only as the sole argument. Anywhere else, parse rejects it as an unknown
    // option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
#ifdef PLANORA_HAVE_PRINT
    // Arguments that isScaledExport accepts go to runScaledExport before parse, which would reject
    // options such as --scale as unknown.
    if (isScaledExport(args)) {
        return runScaledExport(args, out, err);
    }
#endif
    Options o;
    if (const auto problem = parse(args, o)) {
        err << *problem << "\n" << kUsage;
        return 2;
    }
    std::error_code ec;
    // An existing directory as -o means folder output even for one drawing, and several drawings
    // mean a folder whether or not it exists yet. On an error, is_directory answers false.
    const bool toFolder = o.inputs.size() > 1 || fs::is_directory(o.output, ec);
    // --format matters only for folders: "-o plan.svg --format pdf" writes SVG.
    std::optional<ExportFormat> format =
        toFolder ? o.folderFormat.value_or(ExportFormat::Dxf) : exportFormatForPath(o.output);
    if (!format) {
        err << "Unbekanntes Ausgabeformat (erlaubt: " << exportFormatList(true)
            << "): " << printableFileName(o.output) << "\n"
            << kUsage;
        return 2;
    }
    std::vector<std::string> targets;
    for (const std::string& input : o.inputs) {
        // Each target is the folder plus the input's stem and the format's extension. For example,
        // bau/plan.akt exported as PDF into folder out gives out/plan followed by the PDF
        // extension.
        targets.push_back(toFolder ? (fs::path(o.output) / fs::path(input).stem()).string() +
                                         std::string(exportFormatInfo(*format).extension)
                                   : o.output);
    }
    // The targets are checked before the folder is created or any drawing is read.
    if (const auto problem = checkOutputTargets(o.inputs, targets)) {
        err << *problem << "\n";
        return 1;
    }
    // Asked again because with several drawings -o need not exist yet.
    if (toFolder && !fs::is_directory(o.output, ec) && !fs::create_directories(o.output, ec)) {
        err << "Ausgabeordner kann nicht angelegt werden: " << printableFileName(o.output) << "\n";
        return 1;
    }
    // Only raster formats request a GUI application, and the result is held until the function
    // returns.
    const auto app = exportFormatInfo(*format).raster ? ensureGuiApplication() : nullptr;

    Renderer renderer;
    renderer.setBlackOutput(o.black);
    // Paper is white unless a background is asked for.
    renderer.setBackgroundColour(o.background.value_or(o.black || o.paperMm ? 0x00FFFFFFu : 0u));
    const ExportOptions options = exportOptions(o, *format, renderer);
    int status = 0;
    // Every drawing is tried, and worseExitStatus keeps the most serious status. An unreadable
    // file (1) and a damaged drawing (3) give 1.
    for (std::size_t k = 0; k < o.inputs.size(); ++k) {
        status = cli::worseExitStatus(
            status, exportOne(o, o.inputs[k], targets[k], renderer, options, out, err));
    }
    return status;
}

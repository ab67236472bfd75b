/*
 * Renders one or more drawings to PNG, SVG, PDF or DXF files from the command line.
 * runRenderCommand parses the options, expands zip inputs into the drawings inside them, and has
 * renderTargets work out one target path per drawing: the -o file itself, or a file per drawing in
 * a folder. It then renders every drawing with one shared Renderer, set up once for black output
 * and background, and returns the worst of the per-drawing exit statuses.
 */
#include "render_command.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "drawing_export.h"
#include "drawing_file.h"
#include "drawing_model.h"
#include "drawing_report.h"
#include "element_intake.h"
#include "exit_status.h"
#include "open_drawing.h"
#include "output_targets.h"
#include "renderer.h"
#include "text_encoding.h"
#include "zip_input.h"

namespace planora {

namespace {

// Shown for a sole --help or -h and after every usage error.
const char* const kUsage =
    "Aufruf: planora-cli render ZEICHNUNG.akt... -o AUSGABE [Optionen]\n"
    "  -o DATEI|ORDNER      Ausgabedatei (.png, .svg, .pdf oder .dxf); bei mehreren Zeichnungen\n"
    "                       ein Ordner, in den je Zeichnung eine Datei geschrieben wird\n"
    "  --format png|svg|pdf|dxf  Format der Dateien im Ausgabeordner (Vorgabe png)\n"
    "  --size BxH           Größe in Pixeln (Vorgabe 1600x1200); PDF behält das Seitenverhältnis\n"
    "  --background RRGGBB  Hintergrundfarbe (Vorgabe 000000, mit --black FFFFFF)\n"
    "  --black              alle Linien und Texte schwarz, wie beim Drucken\n"
    "  --layer-off N        Folie N vor dem Zeichnen ausschalten (mehrfach möglich)\n";

// folderFormat applies only when writing into a folder; an unset background means runRenderCommand
// picks black, or white with --black.
struct Options {
    std::vector<std::string> inputs;
    std::string output;
    std::optional<ExportFormat> folderFormat;
    int width = 1600;
    int height = 1200;
    std::optional<std::uint32_t> background;
    bool black = false;
    std::vector<int> layersOff;
};

// The whole word must be an int; a leading '-' parses, so callers reject negatives themselves.
std::optional<int> parseInt(const std::string& s) {
    int value = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// "1600x1200" or "1600X1200" gives 1600 and 1200; on any failure w and h are left unchanged.
bool parseSize(const std::string& s, int& w, int& h) {
    const auto x = s.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    const auto pw = parseInt(s.substr(0, x));
    const auto ph = parseInt(s.substr(x + 1));
    // Bounded so that an image always fits in memory.
    if (!pw || !ph || *pw < 1 || *ph < 1 || *pw > 20000 || *ph > 20000) {
        return false;
    }
    w = *pw;
    h = *ph;
    return true;
}

// "RRGGBB" (an optional leading '#') to 0x00BBGGRR.
std::optional<std::uint32_t> parseColour(std::string s) {
    if (!s.empty() && s[0] == '#') {
        s.erase(0, 1);
    }
    if (s.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t rgb = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), rgb, 16);
    if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r | (g << 8) | (b << 16);
}

// Parses the arguments; on a usage error returns the message.
std::optional<std::string> parse(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "-o" || a == "--output") {
            if (!value(o.output)) {
                return "Option " + a + " braucht einen Wert.";
            }
        } else if (a == "--size") {
            if (!value(v) || !parseSize(v, o.width, o.height)) {
                return "Ungültige Größe bei --size (erwartet z. B. 1600x1200).";
            }
        } else if (a == "--background") {
            // The assignment inside the condition stores the parsed colour and tests it in one
            // step.
            if (!value(v) || !(o.background = parseColour(v))) {
                return "Ungültige Farbe bei --background (erwartet RRGGBB).";
            }
        } else if (a == "--black") {
            o.black = true;
        } else if (a == "--layer-off") {
            std::optional<int> layer;
            if (!value(v) || !(layer = parseInt(v)) || *layer < 0) {
                return "Ungültige Foliennummer bei --layer-off.";
            }
            o.layersOff.push_back(*layer);
        } else if (a == "--format") {
            // Likewise stores the format and fails on an unknown name.
            if (!value(v) || !(o.folderFormat = exportFormatByName(v))) {
                return "Ungültiges Format bei --format (" + exportFormatList(false) + ").";
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return "Unbekannte Option: " + a;
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.inputs.empty()) {
        return "Keine Zeichnung angegeben.";
    }
    if (o.output.empty()) {
        return "Keine Ausgabe angegeben (-o).";
    }
    return std::nullopt;
}

// Where each drawing goes: one file, or a file per drawing in a folder.
struct RenderTargets {
    ExportFormat format = ExportFormat::Png;
    std::vector<std::string> paths;  // one per input
    bool toFolder = false;
};

// Works out the targets; on a problem reports it and returns the exit status.
std::variant<RenderTargets, int> renderTargets(const Options& o, std::ostream& err) {
    namespace fs = std::filesystem;
    RenderTargets t;
    std::error_code ec;
    // A folder is used for more than one drawing or when -o already names a directory; the
    // error_code forms never throw.
    t.toFolder = o.inputs.size() > 1 || fs::is_directory(o.output, ec);
    std::optional<ExportFormat> singleFormat;
    if (!t.toFolder) {
        // For a single file the format comes from the output's extension only.
        singleFormat = exportFormatForPath(o.output);
        if (!singleFormat) {
            err << "Unbekanntes Ausgabeformat (erlaubt: " << exportFormatList(true)
                << "): " << printableFileName(o.output) << "\n"
                << kUsage;
            return 2;
        }
    }
    // --format matters only for a folder and defaults to PNG there; for a single file it is
    // ignored.
    t.format = t.toFolder ? o.folderFormat.value_or(ExportFormat::Png) : *singleFormat;
    for (const std::string& input : o.inputs) {
        // In a folder each drawing becomes the folder joined with the input's stem plus the
        // format's extension, so "plans" and "a/haus.akt" give a file named haus in "plans".
        t.paths.push_back(t.toFolder ? (fs::path(o.output) / fs::path(input).stem()).string() +
                                           std::string(exportFormatInfo(t.format).extension)
                                     : o.output);
    }
    // Checked before the folder is created, so a refused run leaves nothing behind.
    if (const auto problem = checkOutputTargets(o.inputs, t.paths)) {
        err << *problem << "\n";
        return 1;
    }
    // The folder is created only if it does not exist yet; a failure to create it ends the run
    // with status 1.
    if (t.toFolder && !fs::is_directory(o.output, ec) && !fs::create_directories(o.output, ec)) {
        err << "Ausgabeordner kann nicht angelegt werden: " << printableFileName(o.output) << "\n";
        return 1;
    }
    return t;
}

// Reads one drawing and writes it to `target`; returns its exit status.
int renderOne(const Options& o, const std::string& input, const std::string& shownName,
              const std::string& target, ExportFormat format, Renderer& renderer, std::ostream& out,
              std::ostream& err) {
    // A picture larger than a thumbnail needs the box of every element. Made while the drawing
    // is read they take fewer instructions than a pass over the elements afterwards, but that
    // pass runs on every core and ends sooner where there are two or more (planora_render_bench,
    // case f): only on one core are they made while reading.
    const bool boxesWanted = format == ExportFormat::Png &&
                             static_cast<long>(o.width) * o.height > Renderer::kSmallRasterPixels &&
                             std::thread::hardware_concurrency() < 2;
    // Boxes are kept while reading only for a PNG above the small-raster size on a machine with
    // fewer than two cores.
    OpenResult opened =
        openDrawing(input, figureOpenOptions(boxesWanted ? IntakeBoxes::Kept : IntakeBoxes::Left));
    // An empty error text is replaced by loadFailureReason; shownName keeps the name the user
    // gave, also for drawings from a zip.
    if (!opened.ok()) {
        err << "Einlesefehler: " << (opened.error.empty() ? loadFailureReason(input) : opened.error)
            << " (" << shownName << ")\n";
        return cli::kExitUnreadable;
    }
    // A partly loaded drawing is still rendered, but its status is kExitDamaged.
    const bool damaged = !opened.warning.empty();
    if (damaged) {
        err << "Warnung: " << opened.warning << " (" << shownName << ")\n";
    }
    DrawingModel& model = *opened.model;
    for (int layer : o.layersOff) {
        model.setLayerVisible(layer, false);
    }

    // pageFromSize sets the page from the pixel size, and the background is taken from the
    // renderer as set once for the whole run.
    ExportOptions options;
    options.width = o.width;
    options.height = o.height;
    options.format = format;
    options.pageFromSize = true;
    options.background = renderer.backgroundColour();
    // The renderer is shared by all drawings, so its element cache is cleared before and after
    // each export, leaving nothing from one drawing for the next.
    renderer.invalidateElementCache();
    const std::string problem = exportDrawing(model, renderer, target, options).error;
    renderer.invalidateElementCache();
    if (!problem.empty()) {
        err << problem << " (" << shownName << ")\n";
        return cli::kExitUnreadable;
    }
    out << shownName << " -> " << printableFileName(target) << "\n";
    return damaged ? cli::kExitDamaged : cli::kExitSuccess;
}

}  // namespace
}  // namespace planora

// Returns 0 for help, 2 for usage errors, 1 for zip or target problems, else the worst per-drawing
// status; help counts only as the sole word.
int runRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using namespace planora;
    Options o;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    if (const auto problem = parse(args, o)) {
        err << *problem << "\n" << kUsage;
        return 2;
    }

    // Zip files stand for the drawings inside them, unpacked until the command ends.
    CliZipInputs zipInputs;
    // On failure expand has already reported; the unpacked drawings last as long as zipInputs,
    // which is until this function returns.
    const auto drawings = zipInputs.expand(o.inputs, err);
    if (!drawings) {
        return 1;
    }
    std::vector<std::string> shownNames;
    // The inputs are replaced by the unpacked paths, while shownNames keeps what the messages
    // show.
    o.inputs.clear();
    for (const CliDrawing& drawing : *drawings) {
        o.inputs.push_back(drawing.path);
        shownNames.push_back(drawing.shownName);
    }
    const auto targets = renderTargets(o, err);
    if (const int* status = std::get_if<int>(&targets)) {
        return *status;
    }
    const RenderTargets& t = std::get<RenderTargets>(targets);

    // Held until the end of the run, since every export below needs it.
    const auto app = ensureGuiApplication();
    Renderer renderer;
    renderer.setBlackOutput(o.black);
    // An explicit --background overrides the default of black, or white with --black.
    renderer.setBackgroundColour(o.background.value_or(o.black ? 0x00FFFFFFu : 0u));
    int status = 0;
    // Every drawing is tried even after one fails, and the worst status is kept.
    for (std::size_t k = 0; k < o.inputs.size(); ++k) {
        status = cli::worseExitStatus(status, renderOne(o, o.inputs[k], shownNames[k], t.paths[k],
                                                        t.format, renderer, out, err));
    }
    return status;
}

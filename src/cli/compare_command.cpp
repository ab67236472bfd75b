/*
 * Implements the "compare" subcommand: it reads two versions of a drawing, compares them with
 * compareDrawings and reports the result as text, as JSON or, when built with
 * PLANORA_HAVE_COMPARE_PICTURE, as a picture. compareCommand works in a fixed order: parse the
 * options, refuse two names for the same file and an output that is an input or not a regular
 * file, load both drawings in parallel, report each load, compare, then write. Nothing is loaded
 * before all argument checks pass. runCompareCommand maps an out-of-memory anywhere to the
 * failed-read status.
 */
#include "compare_command.h"
#include "element_intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "change_steps.h"
#include "drawing_compare.h"
#include "drawing_report.h"
#include "json_text.h"
#include "open_drawing.h"
#include "safe_output.h"
#include "text_encoding.h"

#if defined(PLANORA_HAVE_COMPARE_PICTURE)
#include "compare_picture.h"
#include "output_targets.h"
#endif

namespace planora {

namespace {

// kEqual is also the plain success status when --exit-code is not given.
constexpr int kEqual = 0;
constexpr int kDifferent = 1;
constexpr int kUsage = 2;
constexpr int kReadOrWriteFailed = 3;

const char kHelp[] =
    "Aufruf:\n"
    "  planora-cli compare ALT.akt NEU.akt [--tolerance T] [--format text|json|png|pdf|svg]\n"
    "                      [-o AUSGABE]\n"
    "                      [--exit-code] [--ignore-text] [--ignore-pens]\n"
    "\n"
    "Vergleicht zwei Stände einer Zeichnung nach dem, was ihre Elemente zeichnen, nicht nach\n"
    "der Reihenfolge in der Datei. Nahe beieinander liegende Unterschiede bilden eine Änderung\n"
    "(hinzugefügt, entfernt oder geändert) mit ihren Folien, ihrem Bereich und der Zahl der\n"
    "Elemente. Folien, die es nur in einem Stand gibt, werden genannt.\n"
    "\n"
    "  --tolerance T   Elemente, die bis auf T Zeichnungseinheiten übereinstimmen, gelten als\n"
    "                  gleich (Vorgabe 0.01: 0,1 mm auf dem Papier)\n"
    "  --format        text (Vorgabe), json, oder als Bild mit Legende png, pdf, svg\n"
    "                  (dafür -o): Hinzugefügtes grün, Entferntes rot, Geändertes gelb,\n"
    "                  Unverändertes grau\n"
    "  -o AUSGABE      in eine Datei schreiben statt auf die Standardausgabe\n"
    "  --exit-code     Rückgabewert 0 bei gleichen, 1 bei verschiedenen Zeichnungen\n"
    "  --ignore-text   geänderte Textinhalte nicht melden\n"
    "  --ignore-pens   geänderte Stifte (Farben) nicht melden\n"
    "\n"
    "Rückgabewert: 0 bei Erfolg (mit --exit-code: die Zeichnungen sind gleich),\n"
    "1 mit --exit-code, wenn sie sich unterscheiden, 2 bei falschem Aufruf (auch zweimal\n"
    "dieselbe Datei), 3 wenn eine Zeichnung nicht eingelesen oder die Ausgabe nicht\n"
    "geschrieben werden konnte.\n";

// files keeps the argument order: the first is the old drawing, the second the new one. format
// stays unchecked until the end of parseOptions.
struct Options {
    std::vector<std::string> files;
    std::string format = "text";
    std::string output;
    bool exitCode = false;
    CompareOptions compare;
};

int usage(std::ostream& err, const std::string& why) {
    err << "planora-cli compare: " << why << "\n\n" << kHelp;
    return kUsage;
}

// The tolerance must parse completely as a finite number of at least 0. "0.5mm" fails because
// from_chars stops before "mm", and "-1" and "inf" fail too. The format is stored as given and
// checked later; the only other option that reaches here is -o.
std::optional<std::string> parseValue(const std::string& a, const std::string& v, Options& o) {
    if (a == "--tolerance") {
        double t = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), t);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(t) || t < 0) {
            return "Die Toleranz \"" + v + "\" ist keine Zahl ab 0.";
        }
        o.compare.tolerance = t;
    } else if (a == "--format") {
        o.format = v;
    } else {
        o.output = v;
    }
    return std::nullopt;
}

// Reads the options; a German reason on failure.
std::optional<std::string> parseOptions(const std::vector<std::string>& args, Options& o) {
    // Options and file names may be mixed in any order. A value is always taken from the next
    // argument, even one that starts with a dash, so "-o -x" writes to a file named "-x".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--tolerance" || a == "--format" || a == "-o") {
            if (i + 1 >= args.size()) {
                return "Nach " + a + " fehlt der Wert.";
            }
            if (auto why = parseValue(a, args[++i], o)) {
                return why;
            }
        } else if (a == "--exit-code") {
            o.exitCode = true;
        } else if (a == "--ignore-text") {
            o.compare.ignoreText = true;
        } else if (a == "--ignore-pens") {
            o.compare.ignorePens = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return "Unbekannte Option \"" + a + "\".";
        } else {
            o.files.push_back(a);
        }
    }
    // Counted only after all arguments are read, so a third file name fails here and not at its
    // position.
    if (o.files.size() != 2) {
        return "Es werden genau zwei Zeichnungen erwartet (die alte und die neue).";
    }
    // Picture formats need -o. Without picture support they are refused here, before the text and
    // json check below.
    if (o.format == "png" || o.format == "pdf" || o.format == "svg") {
#if defined(PLANORA_HAVE_COMPARE_PICTURE)
        if (o.output.empty()) {
            return "Für die Ausgabe als " + o.format + " fehlt die Ausgabedatei (-o).";
        }
        return std::nullopt;
#else
        return "Die Ausgabe als " + o.format + " ist in diesem Programm nicht enthalten.";
#endif
    }
    if (o.format != "text" && o.format != "json") {
        return "Das Format \"" + o.format + "\" ist unbekannt (text, json, png, pdf oder svg).";
    }
    return std::nullopt;
}

// nullopt when stat fails, for example for a file that does not exist.
std::optional<struct stat> statOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

// Identical strings count as the same file even when neither exists. Otherwise two paths are the
// same file only if both can be stat'ed and share device and inode, which also catches hard links
// and other spellings of one path.
bool sameFile(const std::string& a, const std::string& b) {
    const auto sa = statOf(a), sb = statOf(b);
    return a == b || (sa && sb && sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino);
}

// Why the output may not be written where asked; none when it may.
std::optional<std::string> outputRefusal(const Options& o) {
    // Without -o the report goes to standard output, so there is nothing to check.
    if (o.output.empty()) {
        return std::nullopt;
    }
    for (const std::string& in : o.files) {
        if (sameFile(o.output, in)) {
            return "Die Ausgabe " + printableFileName(o.output) +
                   " ist eine der Zeichnungen; sie wird nicht überschrieben.";
        }
    }
    const auto st = statOf(o.output);
    // An output that does not exist yet is allowed; an existing one must be a regular file, so a
    // folder or a device is refused.
    if (st && !S_ISREG(st->st_mode)) {
        return "Die Ausgabe " + printableFileName(o.output) + " ist keine reguläre Datei.";
    }
    return std::nullopt;
}

struct Loaded {
    OpenResult result;
    bool outOfMemory = false;
};

// bad_alloc is caught and turned into a flag, so it is not thrown out of a worker thread. Layers
// that are switched off are loaded too, so the comparison sees every layer stored in the file.
Loaded loadOne(const std::string& path) noexcept {
    try {
        OpenOptions asStored = figureOpenOptions();
        asStored.hideSwitchedOffLayers = false;
        return {openDrawing(path, asStored)};
    } catch (const std::bad_alloc&) {
        Loaded l;
        l.outOfMemory = true;
        return l;
    }
}

// Loads both drawings, the old one on a thread of its own.
void loadBoth(const Options& o, Loaded& oldOne, Loaded& newOne) {
    // If no thread can be started, the old drawing is loaded first on this thread.
    std::optional<std::thread> worker;
    try {
        worker.emplace([&] { oldOne = loadOne(o.files[0]); });
    } catch (const std::system_error&) {
        oldOne = loadOne(o.files[0]);
    }
    newOne = loadOne(o.files[1]);
    // join must come before return: the lambda writes oldOne through a reference, and the caller
    // reads it next.
    if (worker) {
        worker->join();
    }
}

// Out of memory and a failed read print the reason and return false; loadFailureReason supplies
// the reason when the read gave no error text. A warning is printed, and the drawing still counts
// as read.
bool reportLoad(const Loaded& l, const std::string& path, std::ostream& err) {
    const std::string name = printableFileName(path);
    if (l.outOfMemory) {
        err << "Einlesefehler: Nicht genug Arbeitsspeicher. (" << name << ")\n";
        return false;
    }
    if (!l.result.ok()) {
        const std::string reason =
            l.result.error.empty() ? loadFailureReason(path) : l.result.error;
        err << "Einlesefehler: " << reason << " (" << name << ")\n";
        return false;
    }
    if (!l.result.warning.empty()) {
        err << "Warnung: " << l.result.warning << " (" << name << ")\n";
    }
    return true;
}

// Any kind other than Added or Removed maps to "changed".
const char* kindKey(ChangeKind k) {
    return k == ChangeKind::Added ? "added" : k == ChangeKind::Removed ? "removed" : "changed";
}

// One line per change set, then the layers found in only one drawing, then the summary. For
// example, 3 changes and 40 unchanged elements end with "3 Änderungen, 40 Elemente unverändert."
std::string textReport(const Options& o, const CompareResult& r) {
    std::string t =
        "Alt: " + printableFileName(o.files[0]) + "\nNeu: " + printableFileName(o.files[1]) + "\n";
    if (!r.commonArea) {
        t += "Hinweis: Die beiden Zeichnungen haben keinen gemeinsamen Bereich.\n";
    }
    for (std::size_t i = 0; i < r.changes.size(); ++i) {
        t += changeSetLine(i, r.changes.size(), r.changes[i]) + "\n";
    }
    for (const int l : r.layersOnlyInOld) {
        t += "Folie " + std::to_string(l) + " gibt es nur in der alten Zeichnung.\n";
    }
    for (const int l : r.layersOnlyInNew) {
        t += "Folie " + std::to_string(l) + " gibt es nur in der neuen Zeichnung.\n";
    }
    t += r.equal()               ? std::string("Keine Unterschiede")
         : r.changes.size() == 1 ? std::string("1 Änderung")
                                 : std::to_string(r.changes.size()) + " Änderungen";
    return t + ", " + std::to_string(r.unchanged) + " Elemente unverändert.\n";
}

// Writes numbers without spaces, such as [1,4]; an empty list gives [].
void appendNumbers(std::string& j, const std::vector<int>& v) {
    j += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        j += (i ? "," : "") + std::to_string(v[i]);
    }
    j += ']';
}

void appendChange(std::string& j, const ChangeSet& c) {
    j += std::string("{\"kind\":\"") + kindKey(c.kind) + "\",\"layer\":";
    appendNumbers(j, c.layers);
    const double box[4] = {c.box.xmin, c.box.ymin, c.box.xmax, c.box.ymax};
    const char* names[4] = {"xmin", "ymin", "xmax", "ymax"};
    // The first pass opens the "box" object; the brace that closes it comes with the "added" key
    // below.
    for (int i = 0; i < 4; ++i) {
        j += std::string(i ? ",\"" : ",\"box\":{\"") + names[i] + "\":";
        appendJsonNumber(j, box[i]);
    }
    j += "},\"added\":" + std::to_string(c.added) + ",\"removed\":" + std::to_string(c.removed) +
         ",\"changed\":" + std::to_string(c.changed) + "}";
}

// Writes one line of JSON with the tolerance, the equal flag, the common-area flag, the changes
// and both layer lists.
std::string jsonReport(const Options& o, const CompareResult& r) {
    std::string j = "{\"old\":";
    appendJsonString(j, printableFileName(o.files[0]));
    j += ",\"new\":";
    appendJsonString(j, printableFileName(o.files[1]));
    j += ",\"tolerance\":";
    appendJsonNumber(j, o.compare.tolerance);
    j += std::string(",\"equal\":") + (r.equal() ? "true" : "false") +
         ",\"common_area\":" + (r.commonArea ? "true" : "false") +
         ",\"unchanged\":" + std::to_string(r.unchanged) + ",\"changes\":[";
    for (std::size_t i = 0; i < r.changes.size(); ++i) {
        j += i ? "," : "";
        appendChange(j, r.changes[i]);
    }
    j += "],\"layers_only_in_old\":";
    appendNumbers(j, r.layersOnlyInOld);
    j += ",\"layers_only_in_new\":";
    appendNumbers(j, r.layersOnlyInNew);
    return j + "}\n";
}

// Writes through a temporary file in the target's folder, renamed over the target when complete.
bool writeOutputFile(const std::string& target, const std::string& text) {
    SafeOutput file(target);
    // Short-circuits: commit is tried only after begin and write succeeded.
    return file.begin() && file.write(text.data(), text.size()) && file.commit();
}

bool writeReport(const Options& o, const std::string& text, std::ostream& out,
                 std::ostream& err) {
    if (o.output.empty()) {
        out << text;
        out.flush();
        // Checks both the stream state and the flush of C stdout, so a failed write to standard
        // output is reported and not lost.
        if (out && std::fflush(stdout) == 0) {
            return true;
        }
    } else if (writeOutputFile(o.output, text)) {
        return true;
    }
    // The file name appears only when the report was meant for a file.
    err << "planora-cli compare: Die Ausgabe "
        << (o.output.empty() ? std::string() : printableFileName(o.output) + " ")
        << "kann nicht geschrieben werden.\n";
    return false;
}

#if defined(PLANORA_HAVE_COMPARE_PICTURE)
// Writes the comparison as a picture with its legend; false (and the reason on `err`) when it
// could not be written.
bool writePicture(const Options& o, const Loaded& oldOne, const Loaded& newOne,
                  const CompareResult& r, std::ostream& err) {
    // On this path parseOptions has let through only png, pdf and svg, so the lookup is
    // dereferenced directly.
    const ExportFormat format = *exportFormatByName(o.format);
    // A GUI application is created only for raster formats.
    const auto app = exportFormatInfo(format).raster ? ensureGuiApplication() : nullptr;
    ComparisonPicture picture;
    // These pointers point into the Loaded values, which outlive the writeComparison call below.
    picture.oldDrawing = &*oldOne.result.model;
    picture.newDrawing = &*newOne.result.model;
    picture.result = &r;
    picture.legend = {printableFileName(std::filesystem::path(o.files[0]).filename().string()),
                      printableFileName(std::filesystem::path(o.files[1]).filename().string())};
    ExportOptions options;
    options.format = format;
    // The picture holds both drawings: it may grow by what both files allow.
    std::uint64_t bytes = 0;
    // Sums the sizes of both input files, and a size that cannot be read counts as 0: inputs of 2
    // MB and 3 MB give 5 MB.
    for (const std::string& file : o.files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        bytes += ec ? 0 : size;
    }
    options.inputBytes = bytes;
    const ExportResult written = writeComparison(picture, o.output, options);
    if (!written.error.empty()) {
        err << "planora-cli compare: " << written.error << "\n";
        return false;
    }
    return true;
}
#endif

int compareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kHelp;
        return kEqual;
    }
    Options o;
    if (auto why = parseOptions(args, o)) {
        return usage(err, *why);
    }
    // Checked before anything is loaded, so two names for one file end as a usage error with
    // status 2.
    if (sameFile(o.files[0], o.files[1])) {
        return usage(err, "Beide Angaben bezeichnen dieselbe Datei (" +
                              printableFileName(o.files[1]) + "); verglichen werden zwei Stände.");
    }
    if (auto why = outputRefusal(o)) {
        return usage(err, *why);
    }
    Loaded oldOne, newOne;
    loadBoth(o, oldOne, newOne);
    // The old load is reported before the result is tested, so errors for both files appear even
    // when the new one fails too.
    const bool oldRead = reportLoad(oldOne, o.files[0], err);
    if (!reportLoad(newOne, o.files[1], err) || !oldRead) {
        return kReadOrWriteFailed;
    }
    const CompareResult r = compareDrawings(*oldOne.result.model, *newOne.result.model, o.compare);
#if defined(PLANORA_HAVE_COMPARE_PICTURE)
    const bool picture = o.format != "text" && o.format != "json";
    const std::string report = picture             ? std::string()
                               : o.format == "json" ? jsonReport(o, r)
                                                    : textReport(o, r);
    // A picture is written instead of the text report, never beside it.
    const bool written = picture ? writePicture(o, oldOne, newOne, r, err)
                                 : writeReport(o, report, out, err);
    if (!written) {
        return kReadOrWriteFailed;
    }
#else
    if (!writeReport(o, o.format == "json" ? jsonReport(o, r) : textReport(o, r), out, err)) {
        return kReadOrWriteFailed;
    }
#endif
    // Without --exit-code, differing drawings still return 0.
    return o.exitCode && !r.equal() ? kDifferent : kEqual;
}

}  // namespace

// Out of memory anywhere ends with the status of a failed read, never with 0 or 1.
int runCompareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Any bad_alloc not caught by loadOne, in parsing, comparing or writing, ends here with status
    // 3.
    try {
        return compareCommand(args, out, err);
    } catch (const std::bad_alloc&) {
        err << "planora-cli compare: Nicht genug Arbeitsspeicher.\n";
        return kReadOrWriteFailed;
    }
}

}  // namespace planora

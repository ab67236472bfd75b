// planora-cli: looks into drawing files from the command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "compare_command.h"
#include "drawing_report.h"
#include "exit_status.h"
#include "measure_commands.h"
#include "open_drawing.h"
#include "text_encoding.h"
#include "zip_input.h"

#ifdef PLANORA_HAVE_RENDER
#include "export_command.h"
#include "render_command.h"
#include "thumbnail_command.h"
#endif
#ifdef PLANORA_HAVE_PRINT
#include "print_command.h"
#endif
#ifdef PLANORA_HAVE_ARCHIVE
#include "archive_command.h"
#endif
#ifdef PLANORA_HAVE_CATALOG
#include <QSettings>

#include "catalog_command.h"
#endif

namespace {

// German help text for the whole program. Its #ifdef blocks use the same macros as the rows of
// kCommands, so the help lists only the commands this build can run.
const char kUsage[] =
    "Aufruf:\n"
    "  planora-cli info ZEICHNUNG.akt     Übersicht: Version, Zeichnungsinformationen, Folien,\n"
    "                                     Maßstäbe und Anzahl der Elemente\n"
    "  planora-cli dump ZEICHNUNG.akt     die eingelesene Zeichnung als JSON\n"
    "                                     (statt ZEICHNUNG.akt auch eine Zip-Datei: jede\n"
    "                                     Zeichnung darin wird ausgepackt und gezeigt)\n"
#ifdef PLANORA_HAVE_RENDER
    "  planora-cli render ZEICHNUNG.akt... -o AUSGABE\n"
    "                                     Zeichnung als PNG, SVG oder PDF ausgeben\n"
    "                                     (planora-cli render --help zeigt die Optionen)\n"
    "  planora-cli export ZEICHNUNG.akt... -o AUSGABE.dxf\n"
    "                                     Zeichnung für andere CAD-Programme ausgeben\n"
    "                                     (planora-cli export --help zeigt die Optionen)\n"
#endif
#ifdef PLANORA_HAVE_PRINT
    "  planora-cli print ZEICHNUNG.akt --printer DRUCKER [--scale 1:50|drawn|fit]\n"
    "                                     maßstäblich drucken, auf so vielen Blättern wie nötig\n"
    "                                     (planora-cli print --help zeigt die Optionen; export\n"
    "                                     nimmt dieselben und schreibt die Blätter als PDF)\n"
#endif
#ifdef PLANORA_HAVE_ARCHIVE
    "  planora-cli archive ARCHIV.ad      Archivdatei auflisten (planora-cli archive --help)\n"
#endif
#ifdef PLANORA_HAVE_CATALOG
    "  planora-cli catalog add ORDNER...  Zeichnungen in den Katalog aufnehmen\n"
    "  planora-cli catalog search ANFRAGE Zeichnungen im Katalog suchen\n"
    "                                     (planora-cli catalog --help zeigt die Optionen;\n"
    "                                     ohne --database der Katalog aus \"Optionen >\n"
    "                                     Allgemein ...\" des Programms)\n"
#endif
    "  planora-cli find ZEICHNUNG.akt... SUCHTEXT\n"
    "                                     Texte suchen (* und ? als Platzhalter)\n"
    "  planora-cli inspect ZEICHNUNG.akt X Y\n"
    "                                     das Element am Punkt mit seinen Maßen\n"
    "  planora-cli area ZEICHNUNG.akt X Y die geschlossene Fläche um den Punkt\n"
    "  planora-cli rooms ZEICHNUNG.akt    die Räume mit Fläche und Umfang\n"
    "                                     (planora-cli find --help zeigt die Optionen)\n"
    "  planora-cli compare ALT.akt NEU.akt  zwei Stände einer Zeichnung vergleichen\n"
    "                                     (planora-cli compare --help zeigt die Optionen)\n"
#ifdef PLANORA_HAVE_RENDER
    "  planora-cli thumbnail [-s GRÖSSE] ZEICHNUNG.akt AUSGABE.png\n"
    "                                     Vorschaubild für Dateimanager\n"
#endif
    "  planora-cli --help                 diese Hilfe\n"
    "  planora-cli --version              Versionsnummer\n"
    "\n"
    "Rückgabewert: 0 bei Erfolg, 1 wenn eine Datei nicht eingelesen (oder eine Ausgabe nicht\n"
    "geschrieben) werden konnte oder der Katalog nicht erreichbar ist, 2 bei falschem Aufruf,\n"
    "3 wenn eine Zeichnung beschädigt ist und nur zum Teil eingelesen wurde (info, dump,\n"
    "render und export geben dann aus, was lesbar war; thumbnail schreibt kein Vorschaubild\n"
    "und gibt 1 zurück), 4 wenn find, inspect, area, rooms oder catalog search nichts fanden,\n"
    "130 nach Strg+C während catalog add.\n";

// Prints the reason, a blank line and the full help to standard error, then returns 2, the code
// the help gives for a wrong call.
int usageError(const std::string& why) {
    std::cerr << "planora-cli: " << why << "\n\n" << kUsage;
    return 2;
}

// Used by runInfoOrDump and runCommand. Both catch std::bad_alloc and print this message with exit
// code 1 instead of letting the exception end the program.
const char kOutOfMemory[] = "Nicht genug Arbeitsspeicher.";

// Whether everything written to standard output so far has reached it.
bool stdoutWritten() {
    // The C++ stream is flushed first, so its buffered text has gone to the C stdout before fflush
    // and ferror check whether the write succeeded.
    std::cout.flush();
    return static_cast<bool>(std::cout) && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Exit code 1, the one the help gives for an output that could not be written.
int outputFailed() {
    std::cerr << "planora-cli: Die Ausgabe kann nicht geschrieben werden.\n";
    return 1;
}

// Opens one drawing and writes either its text summary (info) or its JSON (dump) to standard
// output. It returns 1 when the drawing cannot be read or the output cannot be written, and
// kExitDamaged when the drawing was read only in part.
int inspect(const std::string& command, const planora::CliDrawing& drawing) {
    const std::string& path = drawing.path;
    const std::string& name = drawing.shownName;
    // The report shows the file as it is stored: switched-off layers are listed, not applied.
    planora::OpenOptions options;
    options.hideSwitchedOffLayers = false;
    planora::OpenResult opened = planora::openDrawing(path, options);
    if (!opened.ok()) {
        // An empty error means the opener gave no reason, so loadFailureReason is asked for one
        // based on the path.
        const std::string reason =
            opened.error.empty() ? planora::loadFailureReason(path) : opened.error;
        std::cerr << "Einlesefehler: " << reason << " (" << name << ")\n";
        return 1;
    }
    planora::DrawingModel& model = *opened.model;
    if (drawing.fromZip) {
        model.currentDrawingPath = name;  // not the temporary folder's path
    }
    // A non-empty warning means the file was read only in part. The output is still written, but
    // the status becomes kExitDamaged.
    const bool damaged = !opened.warning.empty();
    if (damaged) {
        std::cerr << "Warnung: " << opened.warning << " (" << name << ")\n";
    }
    // For info, the state of the stream after writing the summary counts as success; for dump, the
    // return value of writeDrawingJson does.
    const bool written = command == "info"
                             ? static_cast<bool>(std::cout << planora::drawingSummary(model))
                             : planora::writeDrawingJson(std::cout, model);
    // Even when every write looked fine, stdoutWritten can still find a failure that only shows
    // once buffered output is flushed, such as a full disk or a closed pipe.
    if (!written || !stdoutWritten()) {
        return outputFailed();
    }
    return damaged ? planora::cli::kExitDamaged : planora::cli::kExitSuccess;
}

}  // namespace

namespace {

// "info" and "dump": a zip file stands for every drawing inside it; each summary is then
// headed by its name.
int runInfoOrDump(const std::string& command, const std::vector<std::string>& args) {
    // --help counts only as the single argument after the command; "info --help x" falls through
    // to the count check and is a usage error.
    if (args.size() == 2 && args[1] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() != 2) {
        return usageError("Der Befehl \"" + command + "\" erwartet genau eine Datei.");
    }
    try {
        planora::CliZipInputs zipInputs;
        // expand turns the one argument into a list of drawings, one for each drawing inside a
        // zip, and reports problems on std::cerr. If no list comes back, the run ends with 1.
        const auto drawings = zipInputs.expand({args[1]}, std::cerr);
        if (!drawings) {
            return 1;
        }
        // Combined through worseExitStatus over all drawings, so every drawing is still shown
        // after one of them fails.
        int status = 0;
        for (const planora::CliDrawing& drawing : *drawings) {
            // Only info heads each zip entry with its name; dump writes its JSON without headings.
            if (drawing.fromZip && command == "info") {
                std::cout << drawing.shownName << ":\n";
            }
            status = planora::cli::worseExitStatus(status, inspect(command, drawing));
        }
        return status;
    } catch (const std::bad_alloc&) {
        std::cerr << "planora-cli: " << kOutOfMemory << "\n";
        return 1;
    }
}

#ifdef PLANORA_HAVE_CATALOG
// Without --database the catalogue is the one the program's options name, so that the window
// and the command line fill and search the same one.
int runCatalogWithSetting(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
    // Copied so that options can be put in front without changing the caller's arguments.
    std::vector<std::string> rest = args;
    // Only add and search get the setting; any other subcommand, including --help, is passed on
    // unchanged.
    if (!rest.empty() && (rest.front() == "add" || rest.front() == "search")) {
        const QString chosen = QSettings(QStringLiteral("Quellmark"), QStringLiteral("Planora"))
                                   .value(QStringLiteral("Katalogdatenbank"))
                                   .toString()
                                   .trimmed();
        // A setting that is empty or only whitespace adds nothing, leaving the choice of catalogue
        // to runCatalogCommand. Otherwise --database and the setting's value are put in front of
        // the other arguments.
        if (!chosen.isEmpty()) {
            rest.insert(rest.begin(), {"--database", chosen.toStdString()});
        }
    }
    return planora::runCatalogCommand(rest, out, err);
}
#endif

using CommandRunner = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

// One row of the dispatch table: the name that is compared with the first argument, and the runner
// that gets the remaining arguments together with standard output and standard error.
struct CommandRow {
    const char* name;
    CommandRunner run;
    bool outOfMemoryReported;  // a failed allocation inside ends with the German message
};

// Every command after "info" and "dump", with the function that runs it on the arguments
// after its name.
constexpr CommandRow kCommands[] = {
    {"find", planora::runFindCommand, true},
    {"inspect", planora::runInspectCommand, true},
    {"area", planora::runAreaCommand, true},
    {"rooms", planora::runRoomsCommand, true},
    {"compare", planora::runCompareCommand, true},
#ifdef PLANORA_HAVE_RENDER
    {"render", runRenderCommand, false},
    {"export", runExportCommand, false},
    {"thumbnail", runThumbnailCommand, false},
#endif
#ifdef PLANORA_HAVE_PRINT
    {"print", runPrintCommand, false},
#endif
#ifdef PLANORA_HAVE_ARCHIVE
    {"archive", runArchiveCommand, false},
#endif
#ifdef PLANORA_HAVE_CATALOG
    {"catalog", runCatalogWithSetting, false},
#endif
};

// Drops the command name and calls the row's runner with std::cout and std::cerr.
int runCommand(const CommandRow& row, const std::vector<std::string>& args) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Rows marked false get no catch here, so this function does not turn a std::bad_alloc from
    // them into the out-of-memory message.
    if (!row.outOfMemoryReported) {
        return row.run(rest, std::cout, std::cerr);
    }
    try {
        return row.run(rest, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "planora-cli: " << kOutOfMemory << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is skipped, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usageError("Es fehlt ein Befehl.");
    }
    const std::string& command = args[0];
    // -h is accepted only here; runInfoOrDump and the command runners check for --help alone.
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "planora-cli Version " << PLANORA_VERSION << "\n";
        return 0;
    }
    // Temporary folders of earlier runs that ended before they could remove them.
    if (const std::string stale = planora::clearStaleZipTempFolders(); !stale.empty()) {
        std::cerr << "planora-cli: " << stale;
    }
    if (command == "info" || command == "dump") {
        return runInfoOrDump(command, args);
    }
    // Compares the command with each row's name exactly; the first row that matches runs.
    for (const CommandRow& row : kCommands) {
        if (command == row.name) {
            return runCommand(row, args);
        }
    }
    // Any other first argument, including an unknown option, is a usage error with exit code 2.
    return usageError("Unbekannter Befehl \"" + command + "\".");
}

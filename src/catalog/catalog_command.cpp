/*
 * Parses the arguments of the catalogue command and runs one of two paths. "add" opens the
 * catalogue and indexes folders while Ctrl+C and termination set a stop flag the indexer polls,
 * then reports its counts. "search" parses the query before the catalogue is opened, then searches
 * and prints the hits as text or as JSON. Both open the database through openCatalog, and both
 * create a Qt application only when none exists yet. Results go to out, messages to err, and every
 * path returns its exit status.
 */
#include "catalog_command.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <memory>

#include "catalog_database.h"
#include "catalog_indexer.h"
#include "catalog_query.h"
#include "catalog_search.h"

namespace planora {

namespace {

const char kCatalogUsage[] =
    "Aufruf:\n"
    "  planora-cli catalog [--database ORT] add ORDNER...\n"
    "      nimmt alle Zeichnungen der Ordner (mit Unterordnern, Zip- und Archivdateien) in\n"
    "      den Katalog auf; geänderte werden neu gelesen, verschwundene entfernt\n"
    "  planora-cli catalog [--database ORT] search ANFRAGE... [--json] [--limit N]\n"
    "      sucht Wörter und \"Wortgruppen\" in Texten, Zeichnungsinformationen, Folien und\n"
    "      Dateinamen (* und ? als Platzhalter) mit Filtern wie kunde:müller, text:küche,\n"
    "      folie:möbel, datei:eg*, version:<1000, maßstab:1:50, geändert:2019..2021,\n"
    "      ordner:/srv/pläne\n"
    "  ORT: eine SQLite-Datei (Vorgabe: katalog.sqlite im Datenordner von Planora) oder\n"
    "       postgresql://BENUTZER@RECHNER:PORT/DATENBANK\n";

// Set by the signal handler and polled through IndexOptions::stop. It is atomic so that the
// handler does nothing but store to it.
std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
    stopRequested = true;
}

// Returns 2, the status for a wrong call, so that callers can return its result directly.
int usage(std::ostream& err, const std::string& why) {
    err << "planora-cli: " << why << "\n\n" << kCatalogUsage;
    return 2;
}

// Thumbnails draw text, which needs a GUI application; without a screen it draws offscreen.
std::unique_ptr<QCoreApplication> ensureApplication(bool gui) {
    // An existing application is kept and nullptr is returned, so the caller's pointer only ever
    // destroys an application made here.
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    // These are static because Qt keeps the argc reference and argv for the whole lifetime of the
    // application.
    static int argc = 1;
    static char name[] = "planora-cli";
    static char* argv[] = {name, nullptr};
    if (!gui) {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    // A platform the user has already set is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return std::make_unique<QGuiApplication>(argc, argv);
}

bool openCatalog(CatalogDatabase& db, const std::string& location, std::ostream& err) {
    std::string error;
    // Upgrade notices are flushed at once, since the upgrade may run for minutes before anything
    // else is printed.
    if (!db.open(location, error, [&](const std::string& notice) {
            err << notice << "\n" << std::flush;
        })) {
        err << "planora-cli: " << error << "\n";
        return false;
    }
    return true;
}

int runAdd(const std::string& location, const std::vector<std::string>& folders,
           std::ostream& err) {
    if (folders.empty()) {
        return usage(err, "\"catalog add\" erwartet mindestens einen Ordner.");
    }
    // Held until return, so the application outlives the indexing.
    const auto app = ensureApplication(true);
    CatalogDatabase db;
    if (!openCatalog(db, location, err)) {
        return 1;
    }
    // Reset so that a stop left over from an earlier run in the same process does not end this run
    // at once.
    stopRequested = false;
    auto oldInt = std::signal(SIGINT, requestStop);
    auto oldTerm = std::signal(SIGTERM, requestStop);
    IndexOptions options;
    options.folders = folders;
    options.stop = &stopRequested;
    IndexSummary s;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = indexFolders(db, options, s, err);
    // The previous handlers are restored whatever indexFolders returned.
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An interrupted run that otherwise worked returns 130, the shell's status for Ctrl+C. s.read
    // + s.linked counts the drawings added before the stop.
    if (s.interrupted && ok) {
        err << "Abgebrochen: " << s.read + s.linked
            << " Zeichnungen neu im Katalog; ein neuer Aufruf setzt dort fort.\n";
        return 130;
    }
    if (!ok) {
        return 1;
    }
    err << "Katalog: " << s.read << " gelesen, " << s.linked << " gleiche Inhalte verknüpft, "
        << s.unchanged << " unverändert, " << s.removed << " entfernt, " << s.problems
        << " übersprungen (" << QString::number(seconds, 'f', 1).toStdString() << " s).\n";
    // Skipped drawings end the run with 1 even though the catalogue was updated.
    return s.problems == 0 ? 0 : 1;
}

QJsonObject hitJson(const SearchHit& hit) {
    QJsonArray matches;
    for (const SearchMatch& m : hit.matches) {
        matches.append(QJsonObject{{"field", queryFieldKey(m.field)},
                                   {"text", QString::fromStdString(m.text)},
                                   {"match", QString::fromStdString(m.matched)}});
    }
    // mtime is divided by 1000000 to give milliseconds for fromMSecsSinceEpoch, so it is held in
    // nanoseconds.
    return QJsonObject{
        {"path", QString::fromStdString(hit.path)},
        {"score", hit.score},
        {"version", hit.version},
        {"modified", QDateTime::fromMSecsSinceEpoch(hit.mtime / 1000000).toString(Qt::ISODate)},
        {"matches", matches}};
}

void writeText(const SearchOutcome& found, std::ostream& out) {
    for (const SearchHit& hit : found.hits) {
        out << hit.path << "\n";
        for (const SearchMatch& m : hit.matches) {
            out << "  " << queryFieldLabel(m.field) << ": „" << m.text << "“\n";
        }
    }
    // The summary line appears only when hits were cut, either by the limit or because the search
    // stopped at total; "+" marks the second case. Example: 50 hits shown of 120 gives "(50 von
    // 120 Treffern gezeigt)".
    if (found.total > found.hits.size() || found.capped) {
        out << "(" << found.hits.size() << " von " << found.total << (found.capped ? "+" : "")
            << " Treffern gezeigt)\n";
    }
}

// Joins the words of the command line into one query; a word holding blanks (quoted in the
// shell) is one phrase.
std::string joinQuery(const std::vector<std::string>& words) {
    std::string query;
    for (const std::string& w : words) {
        if (!query.empty()) query += ' ';
        // A word that already holds a quote is passed as it is, so the user's own phrase syntax
        // wins. Example: {"kunde:müller", "alte küche"} gives kunde:müller "alte küche".
        const bool phrase = w.find_first_of(" \t") != std::string::npos &&
                            w.find('"') == std::string::npos;
        query += phrase ? "\"" + w + "\"" : w;
    }
    return query;
}

int runSearch(const std::string& location, const std::vector<std::string>& args,
              std::ostream& out, std::ostream& err) {
    bool json = false;
    std::size_t limit = 50;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--limit" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), limit);
            // Rejects non-numbers, trailing characters such as "10x", and zero. Without the option
            // the limit stays at 50.
            if (ec != std::errc() || p != v.data() + v.size() || limit == 0) {
                return usage(err, "Ungültige Anzahl bei --limit.");
            }
        } else {
            words.push_back(args[i]);
        }
    }
    const QueryParseResult parsed = parseCatalogQuery(joinQuery(words));
    if (!parsed.query) {
        err << "planora-cli: " << parsed.error << "\n";
        return 2;
    }
    // No GUI application here, as a search draws no thumbnails.
    const auto app = ensureApplication(false);
    CatalogDatabase db;
    if (!openCatalog(db, location, err)) {
        return 1;
    }
    const SearchOutcome found = searchCatalog(db, *parsed.query, limit);
    if (!found.ok) {
        err << "planora-cli: " << found.error << "\n";
        // Errors that start with "Den Ordner" concern a folder given in the query and count as a
        // wrong query (2); every other error counts as a catalogue problem (1).
        return found.error.rfind("Den Ordner", 0) == 0 ? 2 : 1;
    }
    if (json) {
        QJsonArray results;
        for (const SearchHit& hit : found.hits) results.append(hitJson(hit));
        // "more": the search stopped at "total" drawings; more match.
        const QJsonObject doc{{"results", results},
                              {"total", qint64(found.total)},
                              {"more", found.capped}};
        out << QJsonDocument(doc).toJson(QJsonDocument::Indented).toStdString();
    } else {
        writeText(found, out);
    }
    out.flush();
    // The stream is checked after the flush, so a write failure gives 1 instead of a silent
    // success.
    if (!out) {
        err << "planora-cli: Die Ausgabe kann nicht geschrieben werden.\n";
        return 1;
    }
    // An empty result still writes its output, which for JSON is an empty list, before returning
    // 4.
    if (found.total == 0) {
        err << "Keine Zeichnung gefunden.\n";
        return 4;
    }
    return 0;
}

}  // namespace

int runCatalogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string location;
    std::size_t i = 0;
    // Help is recognised only as the first argument.
    if (i < args.size() && (args[i] == "--help" || args[i] == "-h")) {
        out << kCatalogUsage;
        return 0;
    }
    // "--database" must come before the subcommand. Without it the location stays empty, and the
    // database then falls back to its default SQLite file.
    if (i + 1 < args.size() && args[i] == "--database") {
        location = args[i + 1];
        i += 2;
    }
    if (i >= args.size() || (args[i] != "add" && args[i] != "search")) {
        return usage(err, "\"catalog\" erwartet \"add\" oder \"search\".");
    }
    const std::string sub = args[i];
    // Everything after the subcommand is handed to it unparsed.
    const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    if (sub == "search" && rest.empty()) {
        return usage(err, "\"catalog search\" erwartet eine Suchanfrage.");
    }
    return sub == "add" ? runAdd(location, rest, err) : runSearch(location, rest, out, err);
}

}  // namespace planora

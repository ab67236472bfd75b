// The catalogue at a scale whose drawings would not fit on the disk: rows written through the
// catalogue's own writer (makeContentRow, CatalogWriter) from generated facts of COUNT drawings
// of TEXTS texts each, then searches timed through searchCatalog, as the command and the window
// call it. Texts are German room and fitting words with numbers; one drawing in 1000 holds
// "Schwimmbecken" and one in 1000 the short word "Qi", for a rare long and a rare short word.
//
//   catalog_scale_bench fill LOCATION COUNT [TEXTS]    (LOCATION: SQLite file or postgresql://)
//   catalog_scale_bench search LOCATION QUERY...
//   catalog_scale_bench read FOLDER     (drawings read and opened only: the limit of indexing)
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog_database.h"
#include "catalog_query.h"
#include "catalog_search.h"
#include "catalog_writer.h"
#include "element_intake.h"
#include "open_drawing.h"
#include "text_encoding.h"

namespace {

using namespace planora;
using Clock = std::chrono::steady_clock;

const char* const kWords[] = {
    "Küche",   "Bad",  "Flur",    "Wohnen",      "Schlafen", "Straße",   "Treppe",  "Aufzug",
    "Technik", "Büro", "Lager",   "Halle",       "Garage",   "Terrasse", "Balkon",  "Keller",
    "Wand",    "Tür",  "Fenster", "Stütze",      "Decke",    "Estrich",  "Dämmung", "Brüstung",
    "WC",      "EG",   "OG",      "Abstellraum", "Heizung",  "Diele"};
const char* const kClients[] = {"Müller", "Schmidt", "Weiß", "Böhm", "Krüger"};

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// This process's processor time in ms: on a machine shared with other work the wall time says
// little (the PostgreSQL server's own time is not in it).
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

DrawingFacts makeFacts(int n, int texts, std::mt19937& rng) {
    DrawingFacts f;
    f.version = n % 7 == 0 ? 700 : 2500;
    f.info[kFieldProject] = std::string("Projekt ") + kClients[n % 5] + " " + std::to_string(n);
    f.info[kFieldDate] = "01.02.20" + std::to_string(10 + n % 15);
    f.layers = {"Wände", "Möbel", "Bemaßung"};
    f.scales = {n % 3 == 0 ? 50 : 100};
    f.elements = static_cast<std::size_t>(texts) * 10;
    f.figures.lines = f.elements - static_cast<std::size_t>(texts);
    f.figures.texts = static_cast<std::size_t>(texts);
    f.extents = GeometryBox{0, 0, 100, 100};
    const std::size_t words = std::size(kWords);
    for (int i = 0; i < texts; ++i) {
        std::string t;
        switch (rng() % 4) {
            case 0:
                t = std::string(kWords[rng() % words]) + " " + std::to_string(rng() % 1000);
                break;
            case 1:
                t = std::to_string(rng() % 4) + "." + std::to_string(rng() % 40) + " " +
                    kWords[rng() % words];
                break;
            case 2:
                t = std::to_string(rng() % 900 + 100) + "," + std::to_string(rng() % 100) + " m²";
                break;
            default:
                t = std::string(kWords[rng() % words]) + " " + kWords[rng() % words];
                break;
        }
        f.texts.push_back(toCp1252FromUtf8(t));
    }
    if (n % 1000 == 7)
        f.texts[0] = "Schwimmbecken";
    if (n % 1000 == 500)
        f.texts[1] = "Qi";
    return f;
}

int fill(CatalogDatabase& db, int count, int texts) {
    std::mt19937 rng(4711);
    // A thumbnail of the size a 128-pixel preview of a drawing of 10,000 elements takes.
    QByteArray thumbnail(1200, '\0');
    for (char& c : thumbnail)
        c = static_cast<char>(rng());
    const auto start = Clock::now();
    constexpr int kBatch = 500;
    for (int first = 0; first < count; first += kBatch) {
        std::vector<ContentRow> rows;
        for (int n = first; n < std::min(count, first + kBatch); ++n) {
            rows.push_back(makeContentRow("synthetic" + std::to_string(n), makeFacts(n, texts, rng),
                                          thumbnail));
        }
        std::string error;
        const bool ok = db.inTransaction(
            [&] {
                CatalogWriter writer(db);
                if (!writer.prepare(error))
                    return false;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const int n = first + static_cast<int>(i);
                    bool written = false;
                    if (!writer.addContent(rows[i], error) ||
                        !writer.addFile("/srv/plaene/ordner" + std::to_string(n / 50) + "/plan" +
                                            std::to_string(n) + ".akt",
                                        680000, 1600000000000000000LL + n, rows[i].hash, written,
                                        error)) {
                        return false;
                    }
                }
                return true;
            },
            error);
        if (!ok) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if ((first / kBatch) % 20 == 19) {
            std::fprintf(stderr, "%d rows, %.0f rows/s\n", first + kBatch,
                         (first + kBatch) / msSince(start) * 1000.0);
        }
    }
    std::printf("filled %d drawings of %d texts in %.1f s\n", count, texts, msSince(start) / 1000);
    return 0;
}

// What no search that looks at `rows` candidates can go below: the database handing over that
// many rows of the columns a search reads, without any condition.
double rowsAlone(CatalogDatabase& db, std::size_t rows) {
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    const auto t = Clock::now();
    q.exec(QStringLiteral("SELECT f.path, f.mtime, c.id, c.format_version, c.project, c.structure,"
                          " c.building_part, c.saved_as, c.info_date, c.remarks, c.layers FROM"
                          " catalog_files f JOIN catalog_contents c ON c.id = f.content_id"
                          " LIMIT %1")
               .arg(rows));
    while (q.next()) {
        for (int i = 0; i < 11; ++i)
            q.value(i).toString().toStdString();
    }
    return msSince(t);
}

// The first search after opening, then the median of five more; beside it the rows alone.
int search(CatalogDatabase& db, const std::vector<std::string>& queries) {
    for (const std::string& text : queries) {
        const QueryParseResult parsed = parseCatalogQuery(text);
        if (!parsed.query) {
            std::fprintf(stderr, "%s: %s\n", text.c_str(), parsed.error.c_str());
            return 2;
        }
        std::vector<double> times, cpu;
        SearchOutcome out;
        for (int i = 0; i < 6; ++i) {
            const auto t = Clock::now();
            const double c = cpuMs();
            out = searchCatalog(db, *parsed.query, 20);
            times.push_back(msSince(t));
            cpu.push_back(cpuMs() - c);
        }
        std::sort(cpu.begin() + 1, cpu.end());
        const double first = times[0];
        std::sort(times.begin() + 1, times.end());
        const std::size_t rows = std::max<std::size_t>(out.total + (out.capped ? 1 : 0), 1);
        rowsAlone(db, rows);
        const double floor = rowsAlone(db, rows);
        std::printf(
            "%-30s first %6.1f ms, median %6.1f ms (cpu %6.1f); %5zu rows alone %6.1f ms,"
            " ratio %4.1f; %zu drawings%s%s\n",
            ("\"" + text + "\"").c_str(), first, times[3], cpu[3], rows, floor,
            times[3] / std::max(floor, 0.1), out.total, out.capped ? " (capped)" : "",
            out.ok ? "" : (" " + out.error).c_str());
    }
    return 0;
}

// The limit of indexing: every drawing of a folder read (its bytes hashed as the indexer does)
// and opened, on two threads, and nothing else.
int readTree(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file() && e.path().extension() == ".akt")
            files.push_back(e.path().string());
    }
    std::atomic<std::size_t> next{0}, failed{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            QFile file(QString::fromStdString(files[i]));
            QCryptographicHash hash(QCryptographicHash::Blake2b_256);
            OpenOptions open = figureOpenOptions();
            open.hideSwitchedOffLayers = false;
            if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
                !openDrawing(files[i], open).ok()) {
                ++failed;
            }
        }
    };
    const auto start = Clock::now();
    const double cpu = cpuMs();
    std::thread other(work);
    work();
    other.join();
    const double ms = msSince(start);
    std::printf("read %zu drawings in %.1f s: %.0f drawings/s, %.2f ms processor time each%s\n",
                files.size(), ms / 1000, files.size() / ms * 1000,
                (cpuMs() - cpu) / static_cast<double>(std::max<std::size_t>(files.size(), 1)),
                failed ? " (some failed)" : "");
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "read") {
        return readTree(args[1]);
    }
    if (args.size() < 3 || (args[0] != "fill" && args[0] != "search")) {
        std::fprintf(stderr,
                     "usage: catalog_scale_bench fill LOCATION COUNT [TEXTS]\n"
                     "       catalog_scale_bench search LOCATION QUERY...\n"
                     "       catalog_scale_bench read FOLDER\n");
        return 2;
    }
    CatalogDatabase db;
    std::string error;
    const auto opened = Clock::now();
    if (!db.open(args[1], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("opened %s in %.1f ms\n", db.shownName().c_str(), msSince(opened));
    if (args[0] == "fill") {
        return fill(db, std::stoi(args[2]), args.size() > 3 ? std::stoi(args[3]) : 500);
    }
    return search(db, {args.begin() + 2, args.end()});
}

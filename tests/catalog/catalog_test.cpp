// The catalogue end to end through "planora-cli catalog": a generated tree of folders, zip files
// and an archive is indexed, searched, changed and indexed again. Runs on SQLite, and on the
// PostgreSQL server named by PLANORA_TEST_POSTGRES_URL in the PostgreSQL build of this file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>
#include <QProcess>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "akt_writer.h"
#include "archive_file.h"
#include "catalog_command.h"
#include "catalog_database.h"
#include "catalog_indexer.h"
#include "catalog_writer.h"
#include "progress.h"
#include "zip_io.h"

namespace fs = std::filesystem;
namespace akt = planora::akt;

namespace {

// Result of one in-process run of the catalogue command: the status it returned and everything it
// wrote to its output and error streams.
struct CliRun {
    int status = 0;
    std::string out, err;
};

// Aggregate filled in field order by the tests, e.g. {2500, "Schule", {"Aula Bühne"}, {}, 200} is
// version, project, texts, layers, scale; all strings are UTF-8 and are converted to cp1252 only
// when written.
struct Plan {
    int version = 2500;
    std::string project;                // UTF-8
    std::vector<std::string> texts;     // UTF-8
    std::vector<std::string> layers;    // UTF-8
    int scale = 100;
};

// Builds a drawing with one line and one separate text per entry, then writes it. ASSERT in this
// void helper only returns from the helper, so a failed write shows up later as a missing search
// hit.
void writePlan(const fs::path& path, const Plan& p) {
    akt::Drawing d;
    d.version = p.version;
    d.info[0] = akt::cp1252(p.project);
    for (std::size_t i = 0; i < p.layers.size(); ++i) {
        // Layers are numbered from 1 in list order, so the first named layer is layer 1, the layer
        // that the line and every text are placed on.
        akt::addLayer(d, static_cast<int>(i) + 1, akt::cp1252(p.layers[i]));
    }
    akt::Attributes at;
    at.layer = 1;
    // The line's attributes are the only place the plan's scale enters the drawing, so a drawing
    // with no texts still carries its scale.
    at.scale = p.scale;
    akt::addLine(d, 0, 0, 10, 5, at);
    // Texts are stacked one unit apart from y = 1, each as its own text; the tests rely on this
    // when a match must not run from one text into the next.
    double y = 1;
    for (const std::string& t : p.texts) {
        akt::TextPlacement tp;
        tp.layer = 1;
        akt::addText(d, 1, y, akt::cp1252(t), tp);
        y += 1;
    }
    // Parent folders are created first so nested paths such as a/b/c/tief.akt can be written
    // directly.
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(akt::writeDrawingFile(d, path.string()));
}

// A zip whose one entry would be written outside the folder it is unpacked into.
void writeHostileZip(const fs::path& path) {
    // A fresh archive is created; its single entry name climbs one level with "..", so a naive
    // unpack into plaene would land in the test root, which the hostile-zip test checks.
    zipFile z = zipOpen(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    const char data[] = "KVN";
    ASSERT_EQ(zipOpenNewFileInZip(z, "../ausbruch.akt", nullptr, nullptr, 0, nullptr, 0, nullptr,
                                  0, 0),
              ZIP_OK);
    // sizeof includes the terminating NUL, so the entry holds the three letters plus one zero
    // byte, which is not a valid drawing either way.
    zipWriteInFileInZip(z, data, sizeof data);
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
}

// Each test runs once per build, with the parameter "sqlite" or the PostgreSQL URL, in a folder of
// its own under the temporary directory.
class CatalogTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // The process id plus a per-SetUp counter keeps every test in a run on a separate folder;
        // remove_all clears anything an earlier process with the same id left.
        root_ = fs::temp_directory_path() / ("catalog-test-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plaene");
        // SQLite keeps the catalogue as a file inside the root, so TearDown removes it; the
        // PostgreSQL server outlives the folder, so its tables are dropped before each test
        // instead.
        location_ = GetParam() == "sqlite" ? (root_ / "katalog.sqlite").string() : GetParam();
        if (GetParam() != "sqlite") {
            dropTables();
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    // The URL is split into host, port, user and database name, the last being the path without
    // its leading slash; no password is taken from it.
    void dropTables() {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "cleanup");
        const QUrl url(QString::fromStdString(location_));
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        ASSERT_TRUE(db.open());
        // Suppresses the notices DROP TABLE IF EXISTS prints for tables that are absent; CASCADE
        // also removes objects that depend on them.
        QSqlQuery(db).exec("SET client_min_messages TO WARNING");
        QSqlQuery(db).exec("DROP TABLE IF EXISTS catalog_files, catalog_contents,"
                           " catalog_containers, catalog_schema CASCADE");
        db.close();
        // The handle is reset before removeDatabase because Qt expects no live QSqlDatabase copy
        // of a connection when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("cleanup");
    }

    // Every call is aimed at this test's catalogue by prepending --database; args is taken by
    // value, so the caller's vector is untouched.
    CliRun catalog(std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", location_});
        std::ostringstream out, err;
        CliRun r;
        r.status = planora::runCatalogCommand(args, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // A connection of its own to the catalogue, past the program; removed by closeRaw().
    QSqlDatabase openRaw(const QString& name) {
        // Opened under its own connection name so it can coexist with the program's connections;
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
        // value.
        QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == "sqlite" ? "QSQLITE" : "QPSQL",
                                                    name);
        if (GetParam() == "sqlite") {
            db.setDatabaseName(QString::fromStdString(location_));
        } else {
            const QUrl url(QString::fromStdString(location_));
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
        }
        EXPECT_TRUE(db.open());
        return db;
    }
    // Same close order as in dropTables: close, drop the handle, then remove the named connection.
    static void closeRaw(QSqlDatabase& db) {
        const QString name = db.connectionName();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // Indexing always covers the whole plaene folder; search passes the query as one argument.
    CliRun add() { return catalog({"add", plans().string()}); }
    CliRun search(const std::string& query) { return catalog({"search", query}); }
    fs::path plans() const { return root_ / "plaene"; }

    // The standard tree: nested folders, a zip with a folder inside and an archive that lists
    // drawings kept elsewhere.
    void makeTree() {
        writePlan(plans() / "haus.akt", {2500, "Wohnhaus Müller", {"Küche 12 m²", "Flur"},
                                         {"Wände", "Möbel"}, 50});
        writePlan(plans() / "a" / "b" / "c" / "tief.akt",
                  {1800, "Büro Schmidt", {"Straße vor dem Haus"}, {"Grundriss"}, 100});
        writePlan(plans() / "alt.akt", {700, "Altbau", {"Dachboden"}, {}, 100});
        // turnhalle.akt and aula.akt are written outside plaene, so the catalogue can only reach
        // them through the zip.
        writePlan(root_ / "packen" / "EG" / "turnhalle.akt",
                  {2500, "Schule", {"Turnhalle Geräteraum"}, {}, 200});
        writePlan(root_ / "packen" / "aula.akt", {2500, "Schule", {"Aula Bühne"}, {}, 200});
        planora::Progress progress;
        planora::PackOptions pack;
        // Keeping folder names makes the first entry EG/turnhalle.akt, the name searched for as
        // schule.zip[EG/turnhalle.akt].
        pack.bareNames = false;
        const fs::path cwd = fs::current_path();
        // packZip gets relative names, so the working directory is switched to packen for the call
        // and restored after it.
        fs::current_path(root_ / "packen");
        ASSERT_EQ(planora::packZip((plans() / "schule.zip").string(),
                                   {"EG/turnhalle.akt", "aula.akt"}, pack, progress),
                  0);
        fs::current_path(cwd);
        // garage.akt lies outside plaene; it is only reachable through the archive item, whose
        // label is its name and whose path is its full location.
        writePlan(root_ / "extern" / "garage.akt", {2100, "Garage", {"Carport Stellplatz"}, {}, 100});
        planora::ArchiveItem item;
        item.entry.texts[planora::DocumentEntry::kLabel] = "garage.akt";
        item.entry.texts[planora::DocumentEntry::kPath] = (root_ / "extern" / "garage.akt").string();
        // One 16 by 16 thumbnail of 256 pixels with all bits set.
        planora::ImageListData thumbs{16, 16, {{16, 16, std::vector<std::uint32_t>(256, ~0u)}}};
        // writeArchiveFile reports success as an empty string, hence the comparison with "".
        ASSERT_EQ(planora::writeArchiveFile((plans() / "liste.ad").string(), &thumbs, {&item, 1}),
                  "");
    }

    fs::path root_;
    std::string location_;
    // Shared by every test in the process, which is what makes each root name distinct.
    static inline int counter_ = 0;
};

// A hit needs both a zero status and the path as a substring, so partial paths such as
// "a/b/c/tief.akt" match the full path printed.
bool finds(const CliRun& r, const std::string& path) {
    return r.status == 0 && r.out.find(path) != std::string::npos;
}

TEST_P(CatalogTest, DrawingsInNestedFoldersZipsAndArchivesAreAllFound) {
    makeTree();
    const CliRun indexed = add();
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_TRUE(finds(search("Straße"), "a/b/c/tief.akt"));
    // Entries inside a zip are shown as the zip's full path followed by the entry name in
    // brackets.
    EXPECT_TRUE(finds(search("Geräteraum"), (plans() / "schule.zip[EG/turnhalle.akt]").string()));
    EXPECT_TRUE(finds(search("Bühne"), "schule.zip[aula.akt]"));
    EXPECT_TRUE(finds(search("Carport"), (plans() / "liste.ad[garage.akt]").string()));
    // Nothing unpacked is left behind.
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
        // rfind with position 0 returns 0 only when the name starts with "zpt"; main points TMPDIR
        // at a private folder, so only this run's leftovers are seen.
        EXPECT_NE(e.path().filename().string().rfind("zpt", 0), 0u) << e.path();
    }
}

TEST_P(CatalogTest, SearchIgnoresCaseUmlautSpellingAndHonoursWildcards) {
    makeTree();
    ASSERT_EQ(add().status, 0);
    // Uppercase with "UE" for the umlaut still finds the text written with ü.
    EXPECT_TRUE(finds(search("KUECHE"), "haus.akt"));
    EXPECT_TRUE(finds(search("strasse"), "tief.akt"));
    EXPECT_TRUE(finds(search("turn*raum"), "turnhalle.akt"));
    EXPECT_TRUE(finds(search("d?chboden"), "alt.akt"));
    // The tests treat status 4 as a search with no results; here each word exists, but in two
    // different texts.
    EXPECT_EQ(search("turn*bühne").status, 4);  // two texts do not make one match
    const CliRun json = catalog({"search", "küche", "--json"});
    EXPECT_NE(json.out.find("\"results\""), std::string::npos);
    EXPECT_NE(json.out.find("\"field\": \"text\""), std::string::npos);
    EXPECT_NE(json.out.find("Küche 12 m²"), std::string::npos);
    // A query made only of wildcards is refused with status 2 and a message on the error stream.
    const CliRun wild = search("*?*");
    EXPECT_EQ(wild.status, 2);
    EXPECT_NE(wild.err.find("Platzhaltern"), std::string::npos);
}

TEST_P(CatalogTest, FileNameMatchesRankBeforeTextMatches) {
    // plan.akt matches in three texts while kueche.akt matches only by its name; the name match
    // must still come first.
    writePlan(plans() / "a" / "plan.akt", {2500, "A", {"Kueche", "Küchenzeile", "Küche 2"}, {}, 50});
    writePlan(plans() / "z" / "kueche.akt", {2500, "B", {"Flur"}, {}, 50});
    ASSERT_EQ(add().status, 0);
    const CliRun r = search("küche");
    ASSERT_EQ(r.status, 0);
    // If kueche.akt were missing, find would return npos and the comparison would fail.
    EXPECT_LT(r.out.find("kueche.akt"), r.out.find("plan.akt")) << r.out;
    EXPECT_NE(r.out.find("Dateiname: „kueche.akt“"), std::string::npos) << r.out;
}

TEST_P(CatalogTest, EachFilterKeepsOnlyTheDrawingsItNames) {
    makeTree();
    const auto old = plans() / "alt.akt";
    // Only alt.akt gets this fixed old time; the other files keep the current time, so the
    // geändert range separates them.
    struct utimbuf t{1577836800, 1577836800};  // 2020-01-01
    ASSERT_EQ(::utime(old.c_str(), &t), 0);
    ASSERT_EQ(add().status, 0);
    const CliRun kunde = search("kunde:müller");
    EXPECT_TRUE(finds(kunde, "haus.akt"));
    EXPECT_EQ(kunde.out.find("tief.akt"), std::string::npos);
    const CliRun version = search("version:<1000");
    EXPECT_TRUE(finds(version, "alt.akt"));
    EXPECT_EQ(version.out.find("haus.akt"), std::string::npos);
    const CliRun scale = search("maßstab:1:50");
    EXPECT_TRUE(finds(scale, "haus.akt"));
    EXPECT_EQ(scale.out.find("tief.akt"), std::string::npos);
    const CliRun changed = search("geändert:2019..2020");
    EXPECT_TRUE(finds(changed, "alt.akt"));
    EXPECT_EQ(changed.out.find("haus.akt"), std::string::npos);
    // The folder filter takes an absolute path and includes its subfolders, down to a/b/c.
    const CliRun folder = search("ordner:" + (plans() / "a").string());
    EXPECT_TRUE(finds(folder, "tief.akt"));
    EXPECT_EQ(folder.out.find("haus.akt"), std::string::npos);
    EXPECT_TRUE(finds(search("folie:möbel"), "haus.akt"));
    EXPECT_TRUE(finds(search("datei:turn*"), "turnhalle.akt"));
    // The file filter also matches inside a name: "la" is found in aula.akt but not in haus.akt.
    const CliRun shortName = search("datei:la");
    EXPECT_TRUE(finds(shortName, "schule.zip[aula.akt]"));
    EXPECT_EQ(shortName.out.find("haus.akt"), std::string::npos);
    const CliRun unknown = search("farbe:rot");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("Unbekannter Filter"), std::string::npos);
    // A folder filter naming a folder that does not exist is refused with status 2, not answered
    // with no results.
    const CliRun missing = search("ordner:" + (root_ / "gibtsnicht").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("gibt es nicht"), std::string::npos);
}

TEST_P(CatalogTest, ReindexingSeesChangedAddedAndRemovedFilesOnly) {
    makeTree();
    ASSERT_EQ(add().status, 0);
    const CliRun again = add();
    // A second run over unchanged files reads nothing.
    EXPECT_NE(again.err.find(" 0 gelesen"), std::string::npos) << again.err;
    writePlan(plans() / "haus.akt", {2500, "Wohnhaus Müller", {"Wintergarten"}, {}, 50});
    writePlan(plans() / "neu" / "anbau.akt", {2500, "Anbau", {"Sauna"}, {}, 50});
    // The copy has the same content as alt.akt, so it counts as one identical content rather than
    // a read; haus.akt changed and anbau.akt is new, which gives the 2 read.
    fs::copy_file(plans() / "alt.akt", plans() / "kopie.akt");
    fs::remove(plans() / "a" / "b" / "c" / "tief.akt");
    const CliRun changed = add();
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.err.find(" 2 gelesen, 1 gleiche Inhalte"), std::string::npos) << changed.err;
    EXPECT_NE(changed.err.find("1 entfernt"), std::string::npos) << changed.err;
    EXPECT_TRUE(finds(search("Wintergarten"), "haus.akt"));
    // The old text of haus.akt is gone once its new content is indexed, and tief.akt's text with
    // the removed file.
    EXPECT_EQ(search("Küche").status, 4);
    EXPECT_TRUE(finds(search("Sauna"), "anbau.akt"));
    EXPECT_TRUE(finds(search("Dachboden"), "kopie.akt"));
    EXPECT_EQ(search("Straße").status, 4);
}

TEST_P(CatalogTest, IdenticalFilesInOneRunAreReadOnceAndAllFound) {
    for (int i = 0; i < 6; ++i) {
        writePlan(plans() / ("kopie" + std::to_string(i) + ".akt"),
                  {2500, "Serie", {"Gleicher Inhalt"}, {}, 100});
    }
    const CliRun r = add();
    ASSERT_EQ(r.status, 0) << r.err;
    // Six files with the same content: one is read and five are matched to it, yet each path is
    // recorded.
    EXPECT_NE(r.err.find(" 1 gelesen, 5 gleiche Inhalte"), std::string::npos) << r.err;
    const CliRun found = search("gleicher");
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(finds(found, "kopie" + std::to_string(i) + ".akt")) << found.out;
    }
}

TEST_P(CatalogTest, StoppedRunRemovesNothingAndTheNextGoesOn) {
    makeTree();
    ASSERT_EQ(add().status, 0);
    writePlan(plans() / "neu.akt", {2500, "Neu", {"Wintergarten"}, {}, 50});
    {
        // Ctrl+C before anything was looked at: nothing was seen, and nothing may be taken for
        // gone.
        planora::CatalogDatabase db;
        std::string error;
        ASSERT_TRUE(db.open(location_, error)) << error;
        // Stop is already requested, so indexFolders returns true but reports an interrupted run;
        // since nothing was visited, nothing may be counted as removed.
        std::atomic<bool> stop{true};
        planora::IndexOptions options;
        options.folders = {plans().string()};
        options.stop = &stop;
        planora::IndexSummary summary;
        std::ostringstream err;
        EXPECT_TRUE(planora::indexFolders(db, options, summary, err)) << err.str();
        EXPECT_TRUE(summary.interrupted);
        EXPECT_EQ(summary.removed, 0u);
    }
    EXPECT_TRUE(finds(search("Küche"), "haus.akt"));
    EXPECT_TRUE(finds(search("Bühne"), "aula.akt"));
    const CliRun next = add();
    // The run after the stop goes on normally and reads only neu.akt.
    EXPECT_NE(next.err.find(" 1 gelesen"), std::string::npos) << next.err;
    EXPECT_TRUE(finds(search("Wintergarten"), "neu.akt"));
}

TEST_P(CatalogTest, HostileZipAndUnreadableFileAreSkippedAndTheRestIndexed) {
    makeTree();
    writeHostileZip(plans() / "boese.zip");
    {
        std::ofstream bad(plans() / "kaputt.akt");
        bad << "keine Zeichnung";
    }
    const CliRun r = add();
    // Status 1 marks a run where some files failed while the rest were still indexed.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("boese.zip"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kaputt.akt"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(plans().parent_path() / "ausbruch.akt"));
    EXPECT_TRUE(finds(search("Küche"), "haus.akt"));
    EXPECT_TRUE(finds(search("Bühne"), "aula.akt"));
}

TEST_P(CatalogTest, CatalogueOfANewerVersionIsRefusedAndLeftAlone) {
    makeTree();
    ASSERT_EQ(add().status, 0);
    {
        QSqlDatabase db = openRaw("newer");
        // A schema version above the program's own; connection is closed before the command line
        // opens the catalogue.
        ASSERT_TRUE(QSqlQuery(db).exec("UPDATE catalog_schema SET version = 99"));
        closeRaw(db);
    }
    const CliRun r = search("Küche");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("neueren Planora-Version"), std::string::npos) << r.err;
    // Indexing is refused too, so the newer catalogue is not written to.
    EXPECT_NE(add().status, 0);
}

// Words of one or two characters come from their own index; it must find them where the find bar
// does (inside words, folded) and nowhere else (not across two texts, not in another field, not
// in a content replaced since).
TEST_P(CatalogTest, ShortWordsMatchInsideWordsFoldedButNotAcrossTextsOrFields) {
    writePlan(plans() / "p1.akt", {2500, "X1", {"WC"}, {"EG"}, 50});
    writePlan(plans() / "p2.akt", {2500, "X2", {"Schwimmbad", "Öl"}, {}, 50});
    writePlan(plans() / "p3.akt", {2500, "X3", {"W", "C", "Fuß"}, {}, 50});
    ASSERT_EQ(add().status, 0);
    // Counts hit lines ending in ".akt\n", then checks each name with a leading slash and a
    // trailing newline so "p1.akt" cannot match inside another path.
    auto only = [&](const std::string& query, const std::vector<std::string>& names) {
        const CliRun r = catalog({"search", query, "--limit", "100"});
        std::size_t hits = 0;
        for (std::size_t p = r.out.find(".akt\n"); p != std::string::npos;
             p = r.out.find(".akt\n", p + 1)) {
            ++hits;
        }
        EXPECT_EQ(hits, names.size()) << query << "\n" << r.out << r.err;
        for (const std::string& n : names) {
            EXPECT_TRUE(finds(r, "/" + n + "\n")) << query << " " << n << "\n" << r.out;
        }
    };
    only("wc", {"p1.akt"});  // "W" and "C" are two texts in p3
    only("mb", {"p2.akt"});  // inside a word
    // "c" occurs in WC, in Schwimmbad and as the text C, so all three drawings match.
    only("c", {"p1.akt", "p2.akt", "p3.akt"});
    only("ö", {"p2.akt"});
    only("OE", {"p2.akt"});
    only("ß", {"p3.akt"});
    only("folie:eg", {"p1.akt"});
    // "EG" exists only as a layer name, so limiting the search to texts finds nothing.
    only("text:eg", {});
    only("w?", {"p1.akt", "p2.akt"});  // the text "W" has nothing after it
    // Schwimmbad has a c followed later by a d; no other text does.
    only("c*d", {"p2.akt"});
    writePlan(plans() / "p2.akt", {2500, "X2", {"Sauna"}, {}, 50});
    ASSERT_EQ(add().status, 0);
    // After p2.akt is rewritten its old short words must disappear and those of the new text be
    // found.
    only("mb", {});
    only("un", {"p2.akt"});
}

// A catalogue written by the first version of the program (without the short-word index and the
// indexes of fields, names and versions) is brought up to date when it is opened: its drawings
// stay, short words, fields and versions are found in them and nothing is read again.
TEST_P(CatalogTest, UpgradeOfAFirstVersionCatalogueKeepsItsDrawingsAndIndexesShortWords) {
    makeTree();
    ASSERT_EQ(add().status, 0);
    // Opens a fresh connection for each count and returns -1 when no row comes back; the query is
    // reset before closing so nothing still uses the connection.
    auto count = [&](const QString& what) {
        QSqlDatabase db = openRaw("count");
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM " + what)) << q.lastError().text().toStdString();
        const int n = q.next() ? q.value(0).toInt() : -1;
        q = QSqlQuery();
        closeRaw(db);
        return n;
    };
    const int contents = count("catalog_contents"), files = count("catalog_files");
    {
        // Back to the tables of the first version.
        QSqlDatabase db = openRaw("first");
        // The steps that undo the newer indexes differ per backend; the three common steps
        // appended below drop the gram columns and set the schema version to 1.
        const QStringList steps =
            GetParam() == "sqlite"
                ? QStringList{"DROP TRIGGER catalog_short_add", "DROP TRIGGER catalog_short_remove",
                              "DROP TABLE catalog_short", "DROP TRIGGER catalog_fields_add",
                              "DROP TRIGGER catalog_fields_remove", "DROP TABLE catalog_fields_fts",
                              "DROP INDEX catalog_contents_version"}
                : QStringList{"DROP INDEX catalog_short_gin", "DROP INDEX catalog_files_name_trgm",
                              "DROP INDEX catalog_contents_version",
                              "ALTER TABLE catalog_contents ALTER COLUMN folded_texts"
                              " SET COMPRESSION pglz"};
        for (const QString& sql : steps + QStringList{
                 "ALTER TABLE catalog_contents DROP COLUMN short_grams",
                 "ALTER TABLE catalog_files DROP COLUMN name_grams",
                 "UPDATE catalog_schema SET version = 1"}) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": "
                                     << q.lastError().text().toStdString();
        }
        closeRaw(db);
    }
    // These searches open the old catalogue through the command line, which performs the upgrade
    // before answering.
    EXPECT_TRUE(finds(search("m²"), "haus.akt"));
    EXPECT_TRUE(finds(search("ß"), "tief.akt"));
    EXPECT_TRUE(finds(search("Bühne"), "schule.zip[aula.akt]"));
    EXPECT_TRUE(finds(search("kunde:müller"), "haus.akt"));
    // Two query arguments combine a version filter with a wildcard word.
    EXPECT_TRUE(finds(catalog({"search", "version:<1000", "dach*"}), "alt.akt"));
    EXPECT_TRUE(finds(search("datei:f"), "tief.akt"));
    EXPECT_EQ(count("catalog_contents"), contents);
    EXPECT_EQ(count("catalog_files"), files);
    // After the upgrade exactly one schema row holds the program's current version.
    EXPECT_EQ(count("catalog_schema WHERE version = " +
                    QString::number(planora::CatalogDatabase::kSchemaVersion)),
              1);
    const CliRun again = add();
    // The upgrade rebuilt its indexes from stored contents, so indexing again reads no file.
    EXPECT_NE(again.err.find(" 0 gelesen"), std::string::npos) << again.err;
}

// A word found in the texts of thousands of drawings fills the candidates a search looks at; the
// one drawing whose project holds it, written last, must still be found and ranked first.
TEST_P(CatalogTest, FieldMatchRanksFirstBehindThousandsOfTextMatches) {
    planora::CatalogDatabase db;
    std::string error;
    ASSERT_TRUE(db.open(location_, error)) << error;
    // All 6001 rows are written in one transaction; returning false from the lambda aborts it with
    // error set.
    ASSERT_TRUE(db.inTransaction(
        [&] {
            planora::CatalogWriter writer(db);
            if (!writer.prepare(error)) return false;
            for (int n = 0; n <= 6000; ++n) {
                planora::DrawingFacts f;
                f.version = 2500;
                // The first 6000 drawings carry the search word in a text with their number; only
                // the last holds it in its project field, with an unrelated text.
                f.texts = {n == 6000 ? std::string("Flur") : "K\xFC" "che " + std::to_string(n)};
                if (n == 6000) f.info[planora::kFieldProject] = "Küchenstudio";
                // Each row gets a distinct hash, so no two drawings share a content.
                const auto row = planora::makeContentRow("h" + std::to_string(n), f, {});
                bool written = false;
                if (!writer.addContent(row, error) ||
                    !writer.addFile("/srv/p" + std::to_string(n) + ".akt", 1, 1, row.hash, written,
                                    error)) {
                    return false;
                }
            }
            return true;
        },
        error))
        << error;
    const CliRun r = catalog({"search", "küche", "--limit", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind at position 0 returns 0 only when the output starts with p6000's path, i.e. it is
    // ranked first even with a limit of 3.
    EXPECT_EQ(r.out.rfind("/srv/p6000.akt", 0), 0u) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("Projekt: „Küchenstudio“"), std::string::npos) << r.out.substr(0, 400);
}

#ifdef CATALOG_TEST_POSTGRES
TEST_P(CatalogTest, TwoIndexersAtOnceRecordEachFileOnce) {
    makeTree();
    // Texts cycle through ten room numbers, so the 40 files share contents and both processes meet
    // the same contents at once.
    for (int i = 0; i < 40; ++i) {
        writePlan(plans() / "viele" / ("plan" + std::to_string(i) + ".akt"),
                  {2500, "Serie", {"Raum " + std::to_string(i % 10)}, {}, 100});
    }
    QStringList args{"catalog", "--database", QString::fromStdString(location_), "add",
                     QString::fromStdString(plans().string())};
    QProcess a, b;
    a.start(PLANORA_CLI_PATH, args);
    b.start(PLANORA_CLI_PATH, args);
    // Both processes run concurrently against the same server, each given up to 120 seconds.
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const CliRun r = catalog({"search", "raum", "--limit", "1000"});
    std::size_t lines = 0;
    for (std::size_t p = r.out.find("viele/plan"); p != std::string::npos;
         p = r.out.find("viele/plan", p + 1)) {
        ++lines;
    }
    // Every one of the 40 files appears exactly once despite two indexers.
    EXPECT_EQ(lines, 40u);
    EXPECT_NE(add().err.find(" 0 gelesen"), std::string::npos);
}
#endif

#ifdef CATALOG_TEST_POSTGRES
// Empty when the variable is unset; main then exits with 77 before any test runs.
std::string postgresUrl() {
    const char* url = std::getenv("PLANORA_TEST_POSTGRES_URL");
    return url ? url : "";
}

// Each build instantiates the suite once, with either the PostgreSQL URL or "sqlite".
INSTANTIATE_TEST_SUITE_P(PostgreSQL, CatalogTest, ::testing::Values(postgresUrl()));
#else
INSTANTIATE_TEST_SUITE_P(SQLite, CatalogTest, ::testing::Values(std::string("sqlite")));
#endif

}  // namespace

/*
 * Opens the drawing catalogue on a SQLite file or a PostgreSQL server and brings its tables to
 * kSchemaVersion before any other use. open picks the backend from the address. prepareSchema then
 * reads the version stored in catalog_schema and, through inTransaction, lets upgradeSchema apply
 * each missing version in turn: tables and trigram indexes (1), short-word tokens (2), file-name
 * tokens and further indexes (3). New token columns are filled for existing rows in batches. Each
 * object owns a Qt connection under a name of its own, which the destructor closes and removes.
 */
#include "catalog_database.h"
#include "short_grams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <vector>

namespace planora {

namespace {

// Numbers the Qt connection names, so that several catalogue objects, including ones on different
// threads, never share a connection.
std::atomic<int> connectionCounter{0};

// The tables of schema version 1, the same on both databases apart from the key and blob types.
std::vector<QString> tablesVersion1(CatalogDatabase::Kind kind) {
    // Contents are unique by hash and files point at them through content_id, so files with equal
    // contents share one contents row.
    const bool pg = kind == CatalogDatabase::Kind::Postgres;
    const QString key = pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
    const QString blob = pg ? "BYTEA" : "BLOB";
    return {
        "CREATE TABLE catalog_contents (id " + key +
            ", hash TEXT NOT NULL UNIQUE, format_version INTEGER NOT NULL,"
            " project TEXT NOT NULL, structure TEXT NOT NULL, building_part TEXT NOT NULL,"
            " saved_as TEXT NOT NULL, info_date TEXT NOT NULL, remarks TEXT NOT NULL,"
            " layers TEXT NOT NULL, scales TEXT NOT NULL, element_total BIGINT NOT NULL,"
            " figure_counts TEXT NOT NULL, extent_xmin DOUBLE PRECISION, extent_ymin DOUBLE PRECISION,"
            " extent_xmax DOUBLE PRECISION, extent_ymax DOUBLE PRECISION, texts TEXT NOT NULL,"
            " folded_texts TEXT NOT NULL, folded_info TEXT NOT NULL,"
            " folded_layers TEXT NOT NULL, thumbnail " + blob + ")",
        "CREATE TABLE catalog_files (id " + key +
            ", path TEXT NOT NULL UNIQUE, name_folded TEXT NOT NULL, size BIGINT NOT NULL,"
            " mtime BIGINT NOT NULL,"
            " content_id BIGINT NOT NULL REFERENCES catalog_contents(id))",
        "CREATE INDEX catalog_files_content ON catalog_files(content_id)",
        "CREATE TABLE catalog_containers (path TEXT PRIMARY KEY, size BIGINT NOT NULL,"
        " mtime BIGINT NOT NULL)",
    };
}

// The trigram index of the folded texts.
std::vector<QString> searchIndexVersion1(CatalogDatabase::Kind kind) {
    if (kind == CatalogDatabase::Kind::Postgres) {
        return {
            "CREATE EXTENSION IF NOT EXISTS pg_trgm",
            "CREATE INDEX catalog_texts_trgm ON catalog_contents"
            " USING gin (folded_texts gin_trgm_ops)",
            "CREATE INDEX catalog_info_trgm ON catalog_contents"
            " USING gin (folded_info gin_trgm_ops)",
            "CREATE INDEX catalog_layers_trgm ON catalog_contents"
            " USING gin (folded_layers gin_trgm_ops)",
        };
    }
    // The FTS5 table is an external-content index over catalog_contents and stores no text of its
    // own. The triggers keep it in step on insert and delete. A delete must pass the old values so
    // that FTS5 can remove their entries.
    return {
        "CREATE VIRTUAL TABLE catalog_fts USING fts5(folded_texts, folded_info, folded_layers,"
        " content='catalog_contents', content_rowid='id',"
        " tokenize='trigram case_sensitive 1')",
        "CREATE TRIGGER catalog_fts_add AFTER INSERT ON catalog_contents BEGIN"
        " INSERT INTO catalog_fts(rowid, folded_texts, folded_info, folded_layers)"
        " VALUES (new.id, new.folded_texts, new.folded_info, new.folded_layers); END",
        "CREATE TRIGGER catalog_fts_remove AFTER DELETE ON catalog_contents BEGIN"
        " INSERT INTO catalog_fts(catalog_fts, rowid, folded_texts, folded_info, folded_layers)"
        " VALUES ('delete', old.id, old.folded_texts, old.folded_info, old.folded_layers); END",
    };
}

// Version 2: the index of short words (short_grams.h), a column of tokens on the contents, indexed
// by FTS5 on SQLite and by a GIN index of its words on PostgreSQL. Filled for the rows already
// there before the index is made.
std::vector<QString> shortColumnVersion2() {
    // DEFAULT '' lets the column be added to a table that already has rows; fillTokens writes the
    // real values afterwards.
    return {"ALTER TABLE catalog_contents ADD COLUMN short_grams TEXT NOT NULL DEFAULT ''"};
}

std::vector<QString> shortIndexVersion2(CatalogDatabase::Kind kind) {
    if (kind == CatalogDatabase::Kind::Postgres) {
        return {"CREATE INDEX catalog_short_gin ON catalog_contents"
                " USING gin (string_to_array(short_grams, ' '))"};
    }
    // detail=none keeps only which rows hold a token, and unicode61 splits the space-separated
    // tokens. 'rebuild' indexes the rows that were filled before the table existed.
    return {
        "CREATE VIRTUAL TABLE catalog_short USING fts5(short_grams, content='catalog_contents',"
        " content_rowid='id', detail=none, tokenize='unicode61')",
        "CREATE TRIGGER catalog_short_add AFTER INSERT ON catalog_contents BEGIN"
        " INSERT INTO catalog_short(rowid, short_grams) VALUES (new.id, new.short_grams); END",
        "CREATE TRIGGER catalog_short_remove AFTER DELETE ON catalog_contents BEGIN"
        " INSERT INTO catalog_short(catalog_short, rowid, short_grams)"
        " VALUES ('delete', old.id, old.short_grams); END",
        "INSERT INTO catalog_short(catalog_short) VALUES ('rebuild')",
    };
}

// Version 3: what a search over a large catalogue needs. The format version is indexed for its
// filter; the file names get short-word tokens (name_grams); on PostgreSQL both those and the
// names themselves are indexed, and the folded texts, which a search
// reads for every drawing the trigram index offers, are kept in the row and compressed with lz4
// where the server has it: reading them is then several times faster than through pglz.
std::vector<QString> indexesVersion3(CatalogDatabase::Kind kind) {
    std::vector<QString> steps{
        "CREATE INDEX catalog_contents_version ON catalog_contents (format_version)"};
    // The name_grams index relies on the column that upgradeSchema adds in the same step, before
    // these statements run.
    if (kind == CatalogDatabase::Kind::Postgres) {
        steps.emplace_back("CREATE INDEX catalog_files_name_trgm ON catalog_files"
                           " USING gin (name_folded gin_trgm_ops)");
        steps.emplace_back("CREATE INDEX catalog_files_name_grams ON catalog_files"
                           " USING gin (string_to_array(name_grams, ' '))");
        return steps;
    }
    // On SQLite the information fields and layer names get a trigram table of their own: searched
    // in the table of the texts, FTS5 reads the positions of every drawing's texts.
    for (const char* sql : {
             "CREATE VIRTUAL TABLE catalog_fields_fts USING fts5(folded_info, folded_layers,"
             " content='catalog_contents', content_rowid='id', tokenize='trigram case_sensitive 1')",
             "CREATE TRIGGER catalog_fields_add AFTER INSERT ON catalog_contents BEGIN"
             " INSERT INTO catalog_fields_fts(rowid, folded_info, folded_layers)"
             " VALUES (new.id, new.folded_info, new.folded_layers); END",
             "CREATE TRIGGER catalog_fields_remove AFTER DELETE ON catalog_contents BEGIN"
             " INSERT INTO catalog_fields_fts(catalog_fields_fts, rowid, folded_info, folded_layers)"
             " VALUES ('delete', old.id, old.folded_info, old.folded_layers); END",
             "INSERT INTO catalog_fields_fts(catalog_fields_fts) VALUES ('rebuild')"}) {
        steps.emplace_back(QString::fromLatin1(sql));
    }
    return steps;
}

}  // namespace

// Adds the grams of the three folded fields, each under its own field, and returns them as the one
// token string stored in short_grams. nameGramTokensOf does the same for a file name alone.
std::string shortGramTokensOf(std::string_view foldedTexts, std::string_view foldedInfo,
                              std::string_view foldedLayers) {
    ShortGramSet grams;
    grams.add(GramField::Text, foldedTexts);
    grams.add(GramField::Info, foldedInfo);
    grams.add(GramField::Layer, foldedLayers);
    return grams.tokens();
}

std::string nameGramTokensOf(std::string_view foldedName) {
    ShortGramSet grams;
    grams.add(GramField::Name, foldedName);
    return grams.tokens();
}

std::string defaultCatalogFile() {
    // AppDataLocation is built from the organisation and application names, so both are set when
    // empty. A process named planora-cli is renamed so that it resolves the same data folder as
    // Planora.
    if (QCoreApplication::organizationName().isEmpty()) {
        QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    }
    if (QCoreApplication::applicationName().isEmpty() ||
        QCoreApplication::applicationName() == QStringLiteral("planora-cli")) {
        QCoreApplication::setApplicationName(QStringLiteral("Planora"));
    }
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(QStringLiteral("katalog.sqlite")).toStdString();
}

bool isPostgresAddress(const std::string& location) {
    // Both URL schemes are accepted; rfind from position 0 checks only the prefix.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

CatalogDatabase::CatalogDatabase()
    : connection_(QStringLiteral("planora-catalog-%1").arg(++connectionCounter)) {}

CatalogDatabase::~CatalogDatabase() {
    // db_ is replaced by an empty handle before removeDatabase, because Qt expects no handle of a
    // connection to remain when that connection is removed.
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool CatalogDatabase::open(const std::string& location, std::string& error) {
    return open(location, error, {});
}

bool CatalogDatabase::open(const std::string& location, std::string& error,
                           const std::function<void(const std::string&)>& notice) {
    // An empty location means the default SQLite file. The schema is prepared only when the
    // connection has opened.
    const bool ok = isPostgresAddress(location)
                        ? openPostgres(location, error)
                        : openSqlite(location.empty() ? defaultCatalogFile() : location, error);
    return ok && prepareSchema(error, notice);
}

bool CatalogDatabase::openSqlite(const std::string& file, std::string& error) {
    // kind_ and shownName_ are set first because later messages, including those of prepareSchema,
    // use them.
    kind_ = Kind::Sqlite;
    shownName_ = file;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        error = "Der SQLite-Treiber für Qt fehlt (Paket libqt6sql6-sqlite).";
        return false;
    }
    const QString name = QString::fromStdString(file);
    const QFileInfo info(name);
    if (info.exists() && !info.isFile()) {
        error = "Die Katalogdatenbank " + file + " ist keine reguläre Datei.";
        return false;
    }
    // Creates the missing folders for a new catalogue. An existing path that is not a file has
    // already been refused above.
    if (!QDir().mkpath(info.absolutePath())) {
        error = "Der Ordner der Katalogdatenbank kann nicht angelegt werden: " +
                info.absolutePath().toStdString();
        return false;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(name);
    // Waits up to 30 s for a lock held by another process instead of failing at once.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    if (!db_.open()) {
        error = "Die Katalogdatenbank " + file +
                " kann nicht geöffnet werden: " + db_.lastError().text().toStdString();
        return false;
    }
    QSqlQuery q(db_);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A search reads the rows of thousands of candidates: from the mapped file and a larger cache
    // rather than a read call per page.
    q.exec(QStringLiteral("PRAGMA mmap_size=1073741824"));
    // The mapping covers 1 GiB. A negative cache_size counts KiB, so the cache holds 64 MiB.
    q.exec(QStringLiteral("PRAGMA cache_size=-65536"));
    return true;
}

bool CatalogDatabase::openPostgres(const std::string& address, std::string& error) {
    kind_ = Kind::Postgres;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // The path "/name" loses its leading slash; a name that holds another slash is refused below.
    const QString dbName = url.path().mid(1);
    if (!url.isValid() || url.host().isEmpty() || dbName.isEmpty() || dbName.contains('/')) {
        error = "Ungültige Datenbankadresse (erwartet postgresql://BENUTZER@RECHNER:PORT/"
                "DATENBANK).";
        return false;
    }
    QUrl shown = url;
    // The password is removed from the name shown in messages.
    shown.setPassword(QString());
    shownName_ = shown.toString().toStdString();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        error = "Der PostgreSQL-Treiber für Qt fehlt (Paket libqt6sql6-psql).";
        return false;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    db_.setHostName(url.host());
    // The port is 5432 when the address gives none. connect_timeout limits the wait for an
    // unreachable server to 10 s.
    db_.setPort(url.port(5432));
    db_.setDatabaseName(dbName);
    db_.setUserName(url.userName());
    db_.setPassword(url.password());
    db_.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!db_.open()) {
        error = "Die Katalogdatenbank " + shownName_ +
                " ist nicht erreichbar: " + db_.lastError().text().toStdString();
        return false;
    }
    // Hides server messages below warning level, such as the notices of IF NOT EXISTS.
    QSqlQuery(db_).exec(QStringLiteral("SET client_min_messages TO WARNING"));
    return true;
}

bool CatalogDatabase::run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values,
                          std::string& error) {
    // Either way q holds the result, which the caller reads with next(). With values, the
    // statement is prepared and the values are bound in order to its ? placeholders.
    if (values.size() == 0) {
        // Statements without values run as they are: PostgreSQL prepares no table changes.
        if (!q.exec(sql)) {
            error = "Katalogabfrage fehlgeschlagen: " + errorText(q);
            return false;
        }
        return true;
    }
    if (!q.prepare(sql)) {
        error = "Katalogabfrage fehlgeschlagen: " + errorText(q);
        return false;
    }
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        error = "Katalogabfrage fehlgeschlagen: " + errorText(q);
        return false;
    }
    return true;
}

std::string CatalogDatabase::errorText(const QSqlQuery& q) {
    return q.lastError().text().toStdString();
}

bool CatalogDatabase::prepareSchema(std::string& error,
                                    const std::function<void(const std::string&)>& notice) {
    return inTransaction(
        [&] {
            QSqlQuery q(db_);
            // pg_advisory_xact_lock holds the key until the transaction ends, so two processes
            // opening an old catalogue at once upgrade it one after the other.
            if (kind_ == Kind::Postgres &&
                !run(q, QStringLiteral("SELECT pg_advisory_xact_lock(72616)"), {}, error)) {
                return false;
            }
            int version = 0;
            if (db_.tables().contains(QStringLiteral("catalog_schema"))) {
                if (!run(q, QStringLiteral("SELECT MAX(version) FROM catalog_schema"), {}, error)) {
                    return false;
                }
                // An empty catalog_schema, as in a newly created catalogue, counts as version 0.
                version = q.next() ? q.value(0).toInt() : 0;
            } else if (!run(q, QStringLiteral("CREATE TABLE catalog_schema (version INTEGER NOT NULL)"),
                            {}, error)) {
                return false;
            }
            // A catalogue from a newer version is refused before anything is written to it.
            if (version > kSchemaVersion) {
                error = "Der Katalog " + shownName_ +
                        " stammt von einer neueren Planora-Version (Aufbau " +
                        std::to_string(version) + ", diese Version kennt Aufbau " +
                        std::to_string(kSchemaVersion) + "). Er bleibt unverändert.";
                return false;
            }
            // Only an existing older catalogue is announced; a new one at version 0 is created
            // without a notice.
            if (version > 0 && version < kSchemaVersion && notice) {
                notice("Der Katalog " + shownName_ + " wird einmalig auf den Aufbau " +
                       std::to_string(kSchemaVersion) +
                       " dieser Version gebracht; bei großen Katalogen dauert das einige Minuten.");
            }
            return version == kSchemaVersion || upgradeSchema(version, error, notice);
        },
        error);
}

bool CatalogDatabase::runSteps(const std::vector<QString>& steps, std::string& error) {
    QSqlQuery q(db_);
    // Stops at the first failing statement and leaves its error text.
    for (const QString& sql : steps) {
        if (!q.exec(sql)) {
            error = "Der Katalog kann nicht angelegt werden: " + errorText(q);
            if (kind_ == Kind::Sqlite && sql.contains(QStringLiteral("fts5"))) {
                error += " (die SQLite-Bibliothek braucht FTS5 mit dem Trigramm-Zerleger)";
            }
            return false;
        }
    }
    return true;
}

// tokensOf reads the row with the id in column 0 and the sources columns from column 1 on, in the
// order they are listed.
bool CatalogDatabase::fillTokens(const QString& table, const QString& column,
                                 const QString& sources, int batch,
                                 const std::function<std::string(const QSqlQuery&)>& tokensOf,
                                 std::string& error) {
    QSqlQuery read(db_), write(db_);
    if (!write.prepare("UPDATE " + table + " SET " + column + " = ? WHERE id = ?")) {
        error = "Der Katalog kann nicht erneuert werden: " + errorText(write);
        return false;
    }
    // A few rows at a time, so that neither the texts of a large catalogue nor an open reading
    // statement meet the updates.
    const QString select = "SELECT id, " + sources + " FROM " + table +
                           " WHERE id > ? ORDER BY id LIMIT " + QString::number(batch);
    // Pages by key: each round reads the next batch above the last id seen. Example: batch 200
    // over ids 1 to 450 reads 1–200, 201–400 and 401–450, and then an empty round ends the loop.
    qint64 last = -1;
    for (;;) {
        if (!run(read, select, {last}, error)) {
            return false;
        }
        std::vector<std::pair<qint64, QString>> rows;
        while (read.next()) {
            last = read.value(0).toLongLong();
            rows.emplace_back(last, QString::fromStdString(tokensOf(read)));
        }
        // The read is closed and the whole batch is held in memory before any row is updated.
        read.finish();
        if (rows.empty()) {
            return true;
        }
        for (const auto& [id, tokens] : rows) {
            write.bindValue(0, tokens);
            write.bindValue(1, id);
            if (!write.exec()) {
                error = "Der Katalog kann nicht erneuert werden: " + errorText(write);
                return false;
            }
        }
    }
}

bool CatalogDatabase::compressTextsWithLz4(bool rewrite, std::string& error,
                                           const std::function<void(const std::string&)>& notice) {
    QSqlQuery q(db_);
    // The enumvals of default_toast_compression list lz4 only on a server built with it.
    if (!run(q, QStringLiteral("SELECT 1 FROM pg_settings WHERE name = 'default_toast_compression'"
                               " AND 'lz4' = ANY(enumvals)"),
             {}, error)) {
        return false;
    }
    if (!q.next()) {
        return true;  // a server built without lz4 keeps its own compression
    }
    q.finish();
    // SET STORAGE MAIN keeps the compressed texts inside the row where they fit, rather than in a
    // separate table.
    if (!runSteps({"ALTER TABLE catalog_contents ALTER COLUMN folded_texts SET COMPRESSION lz4,"
                   " ALTER COLUMN folded_texts SET STORAGE MAIN"},
                  error)) {
        return false;
    }
    // A newly created catalogue has no rows to convert.
    if (!rewrite) {
        return true;
    }
    // Stored values keep the compression they were written with: every row is written anew, in
    // batches, with the trigram index made afresh afterwards rather than kept up row by row.
    if (!run(q, QStringLiteral("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM catalog_contents"), {},
             error) ||
        !q.next()) {
        return false;
    }
    const qint64 rows = q.value(0).toLongLong();
    const qint64 last = q.value(1).toLongLong();
    q.finish();
    // Returns true for an empty table and false when the index cannot be dropped; otherwise the
    // conversion goes on.
    if (rows == 0 || !runSteps({"DROP INDEX catalog_texts_trgm"}, error)) {
        return rows == 0;
    }
    constexpr qint64 kBatch = 2000;
    int shownTenth = 0;
    // Batches cover id ranges, not row counts, up to the highest id. Example: with last 5000 the
    // ranges are (0,2000], (2000,4000] and (4000,6000]. They give notices of 40 % and 80 %, and
    // the final tenth of 10 is not shown.
    for (qint64 from = 0; from < last; from += kBatch) {
        // Concatenating '' makes PostgreSQL write a new value, and the new value takes the new
        // compression.
        if (!run(q, QStringLiteral("UPDATE catalog_contents SET folded_texts = folded_texts || ''"
                                   " WHERE id > ? AND id <= ?"),
                 {from, from + kBatch}, error)) {
            return false;
        }
        const int tenth = static_cast<int>(10 * std::min(from + kBatch, last) / last);
        if (notice && tenth > shownTenth && tenth < 10) {
            shownTenth = tenth;
            notice("Umstellung des Katalogs: " + std::to_string(10 * tenth) + " %");
        }
    }
    if (notice) notice("Umstellung des Katalogs: der Suchindex der Texte wird neu angelegt ...");
    return runSteps({"CREATE INDEX catalog_texts_trgm ON catalog_contents"
                     " USING gin (folded_texts gin_trgm_ops)"},
                    error);
}

bool CatalogDatabase::upgradeSchema(int from, std::string& error,
                                    const std::function<void(const std::string&)>& notice) {
    // Each step is guarded by the version it brings, so a catalogue at version 1 gets only steps 2
    // and 3, while a new one gets all of them.
    if (from < 1) {
        std::vector<QString> steps = tablesVersion1(kind_);
        for (QString& s : searchIndexVersion1(kind_)) {
            steps.push_back(std::move(s));
        }
        if (!runSteps(steps, error)) {
            return false;
        }
    }
    // The column positions match the sources passed to fillTokens: folded_texts, folded_info,
    // folded_layers.
    const auto shortGrams = [](const QSqlQuery& row) {
        return shortGramTokensOf(row.value(1).toString().toStdString(),
                                 row.value(2).toString().toStdString(),
                                 row.value(3).toString().toStdString());
    };
    const auto nameGrams = [](const QSqlQuery& row) {
        return nameGramTokensOf(row.value(1).toString().toStdString());
    };
    // The column is added, filled in batches of 200 rows and only then indexed, so the index build
    // reads the filled values.
    if (from < 2 &&
        !(runSteps(shortColumnVersion2(), error) &&
          fillTokens(QStringLiteral("catalog_contents"), QStringLiteral("short_grams"),
                     QStringLiteral("folded_texts, folded_info, folded_layers"), 200, shortGrams,
                     error) &&
          runSteps(shortIndexVersion2(kind_), error))) {
        return false;
    }
    if (from > 0 && from < 3 && notice) {
        notice("Umstellung des Katalogs: die Dateinamen werden erfasst ...");
    }
    // Name tokens are filled in batches of 2000 rows. On PostgreSQL the texts are rewritten with
    // lz4 only for an existing catalogue (from > 0).
    if (from < 3 && !(runSteps({"ALTER TABLE catalog_files ADD COLUMN name_grams TEXT NOT NULL"
                                " DEFAULT ''"},
                               error) &&
                      fillTokens(QStringLiteral("catalog_files"), QStringLiteral("name_grams"),
                                 QStringLiteral("name_folded"), 2000, nameGrams, error) &&
                      runSteps(indexesVersion3(kind_), error) &&
                      (kind_ != Kind::Postgres || compressTextsWithLz4(from > 0, error, notice)))) {
        return false;
    }
    QSqlQuery q(db_);
    // prepareSchema created an empty catalog_schema for a new catalogue, so version 0 inserts the
    // row and any other version updates it.
    const QString sql = from == 0 ? QStringLiteral("INSERT INTO catalog_schema (version) VALUES (?)")
                                  : QStringLiteral("UPDATE catalog_schema SET version = ?");
    return run(q, sql, {kSchemaVersion}, error);
}

}  // namespace planora

// The catalogue's database over Qt SQL: an SQLite file (the default, one per user) or a
// PostgreSQL server named by a postgresql://user@host:port/db address. The program creates the
// tables and brings older ones up to date through the version table `catalog_schema`; a
// catalogue of a newer version is refused and left as it is.
//
// Text search: the folded texts (find bar rules) are indexed by trigrams on both databases, an
// FTS5 table with the trigram tokenizer on SQLite and pg_trgm GIN indexes on PostgreSQL, so that
// a word matches anywhere inside a text and `*` and `?` work as the find bar's. A stemming
// dictionary would find other words than the find bar does. Words of one or two characters, too
// short for trigrams, are found through a second index of single characters and pairs
// (short_grams.h): FTS5 on SQLite, a GIN index on PostgreSQL.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace planora {

class CatalogDatabase {
  public:
    enum class Kind { Sqlite, Postgres };
    static constexpr int kSchemaVersion = 3;

    CatalogDatabase();
    ~CatalogDatabase();
    CatalogDatabase(const CatalogDatabase&) = delete;
    CatalogDatabase& operator=(const CatalogDatabase&) = delete;

    // Opens and prepares the catalogue at `location`: empty for the user's SQLite file, a
    // postgresql:// address, or the name of an SQLite file. On failure returns false with a
    // German message in `error`.
    bool open(const std::string& location, std::string& error);
    // The same; `notice` is told (in German) before a catalogue of an older version is brought
    // up to date, which takes a while for a large one (its texts are read again: about five
    // seconds per 10,000 drawings).
    bool open(const std::string& location, std::string& error,
              const std::function<void(const std::string&)>& notice);

    Kind kind() const { return kind_; }
    QSqlDatabase& db() { return db_; }
    // The catalogue as messages name it (no password).
    const std::string& shownName() const { return shownName_; }

    // Prepares and runs a statement with positional values; false with `error` set on failure.
    bool run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values,
             std::string& error);
    // The database's own text of the last error on a query, for messages.
    static std::string errorText(const QSqlQuery& q);

    // Runs `work` in one transaction, committed when it returns true; rolled back otherwise.
    template <typename Work>
    bool inTransaction(Work&& work, std::string& error) {
        if (!db_.transaction()) {
            error = "Die Katalogdatenbank nimmt keine Änderungen an: " +
                    db_.lastError().text().toStdString();
            return false;
        }
        if (!work()) {
            db_.rollback();
            return false;
        }
        if (!db_.commit()) {
            error = "Die Änderungen am Katalog konnten nicht gespeichert werden: " +
                    db_.lastError().text().toStdString();
            db_.rollback();
            return false;
        }
        return true;
    }

  private:
    bool openSqlite(const std::string& file, std::string& error);
    bool openPostgres(const std::string& url, std::string& error);
    bool prepareSchema(std::string& error, const std::function<void(const std::string&)>& notice);
    bool upgradeSchema(int from, std::string& error,
                       const std::function<void(const std::string&)>& notice);
    bool compressTextsWithLz4(bool rewrite, std::string& error,
                              const std::function<void(const std::string&)>& notice);
    bool runSteps(const std::vector<QString>& steps, std::string& error);
    // Sets `column` of every row of `table` to the tokens worked out from its `sources`
    // (selected after the id), `batch` rows at a time.
    bool fillTokens(const QString& table, const QString& column, const QString& sources,
                    int batch, const std::function<std::string(const QSqlQuery&)>& tokensOf,
                    std::string& error);

    QString connection_;
    QSqlDatabase db_;
    Kind kind_ = Kind::Sqlite;
    std::string shownName_;
};

// The tokens of the short-word index (short_grams.h) of a drawing's folded texts, information
// fields and layer names, each "\n"-separated lines.
std::string shortGramTokensOf(std::string_view foldedTexts, std::string_view foldedInfo,
                              std::string_view foldedLayers);
// The tokens of the short-word index of a file's folded name.
std::string nameGramTokensOf(std::string_view foldedName);

// The user's catalogue file: katalog.sqlite in the program's data folder.
std::string defaultCatalogFile();

// Whether a --database value names a PostgreSQL server.
bool isPostgresAddress(const std::string& location);

}  // namespace planora

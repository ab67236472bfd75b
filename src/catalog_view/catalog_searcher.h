// Searches the catalogue on a thread of its own, so that typing never waits for the database.
// Searches asked for while one runs are not queued: only the newest is run next. The thread
// keeps its own connection, opened at the first search and again after a failed one.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "catalog_results.h"

namespace planora {

class CatalogDatabase;

struct CatalogAnswer {
    enum class Kind {
        Results,       // results (possibly none, for an empty query)
        NothingFound,  // the query is fine, no drawing matches
        EmptyCatalog,  // nothing was ever indexed
        BadQuery,      // the query parser's message
        Unavailable,   // the database cannot be opened or searched
    };
    Kind kind = Kind::Results;
    QString message;  // German; what the window says about the answer
    std::vector<CatalogResult> results;
    std::size_t total = 0;  // drawings found (results holds the best of them)
    bool more = false;      // the search stopped at `total`: more drawings match
};

class CatalogSearcher : public QObject {
    Q_OBJECT
  public:
    // `location` as the setting holds it: empty for the user's SQLite file, a postgresql://
    // address or an SQLite file name.
    explicit CatalogSearcher(QString location, std::size_t limit = 100, QObject* parent = nullptr);
    ~CatalogSearcher() override;

    const QString& location() const { return location_; }
    // Asks for a search; its answer comes back through answered() with the same number. An empty
    // query only checks that the catalogue can be opened and is not empty.
    void search(std::uint64_t number, const QString& query);

  signals:
    void answered(quint64 number, std::shared_ptr<const planora::CatalogAnswer> answer);
    // What opening the catalogue is doing meanwhile (bringing an older catalogue up to date).
    void noticed(const QString& text);

  private:
    void run();
    CatalogAnswer answer(std::unique_ptr<CatalogDatabase>& db, const QString& query);

    const QString location_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<std::uint64_t, QString>> pending_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace planora

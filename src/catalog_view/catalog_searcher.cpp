/*
 * Runs catalogue searches on a worker thread that the constructor starts. search() stores only the
 * newest numbered query under the mutex and wakes the thread; run() takes that query, answer()
 * turns it into a CatalogAnswer, and the result goes back to the object's own thread as the
 * answered signal through a queued call. The database connection lives only in run()'s local
 * pointer: answer() opens it when it is first needed and drops it after a failed search or
 * emptiness check, so the next search opens it again. The destructor sets stop_, discards any
 * pending query and joins the thread.
 */
#include "catalog_searcher.h"

#include <QMetaObject>

#include "catalog_database.h"
#include "catalog_lookup.h"
#include "catalog_query.h"
#include "catalog_search.h"

namespace planora {

namespace {

QString german(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds an Unavailable answer that carries the database's error text and no results.
CatalogAnswer unavailable(const std::string& error) {
    CatalogAnswer a;
    a.kind = CatalogAnswer::Kind::Unavailable;
    a.message = german(error);
    return a;
}

// Pairs each hit with the thumbnail at the same index. A missing or empty entry leaves that
// result's image null rather than failing, for example when the thumbnail list is shorter than the
// hits or is empty. The fourth value of each match is true only for matches in the Text field.
std::vector<CatalogResult> resultsOf(const std::vector<SearchHit>& hits,
                                     const std::vector<QByteArray>& thumbnails) {
    std::vector<CatalogResult> out;
    out.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        CatalogResult r;
        r.path = german(hits[i].path);
        if (i < thumbnails.size() && !thumbnails[i].isEmpty()) {
            r.thumbnail = QImage::fromData(thumbnails[i], "PNG");
        }
        for (const SearchMatch& m : hits[i].matches) {
            r.matches.push_back({QString::fromUtf8(queryFieldLabel(m.field)), german(m.text),
                                 german(m.matched), m.field == QueryField::Text});
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

CatalogSearcher::CatalogSearcher(QString location, std::size_t limit, QObject* parent)
    : QObject(parent), location_(std::move(location)), limit_(limit) {
    // The thread starts in the body, so every member that run() reads is already constructed.
    thread_ = std::thread([this] { run(); });
}

CatalogSearcher::~CatalogSearcher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Dropping the pending query means a search asked for just before destruction is never
        // run.
        pending_.reset();
    }
    wake_.notify_one();
    thread_.join();  // a search under way ends first; the database cannot break one off
}

void CatalogSearcher::search(std::uint64_t number, const QString& query) {
    {
        std::lock_guard lock(mutex_);
        // Overwrites any query the thread has not taken yet. If searches 4, 5 and 6 are asked for
        // while 3 runs, only 6 runs next, and no answers ever come for 4 and 5.
        pending_ = std::make_pair(number, query);
    }
    wake_.notify_one();
}

void CatalogSearcher::run() {
    std::unique_ptr<CatalogDatabase> db;  // made and used on this thread only
    for (;;) {
        std::pair<std::uint64_t, QString> job;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wakeups and a notify sent before the thread began
            // waiting: a query stored earlier is seen at once.
            wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
            // A stop request wins over a waiting query.
            if (stop_) {
                break;
            }
            job = std::move(*pending_);
            pending_.reset();
        }
        // Runs outside the lock, so search() can replace pending_ meanwhile. The answer is const
        // and shared, so the queued lambda and every receiver see one copy.
        auto result = std::make_shared<const CatalogAnswer>(answer(db, job.second));
        const quint64 number = job.first;
        // With this as the context object, the lambda runs in this object's thread, so answered is
        // emitted there and not on the worker.
        QMetaObject::invokeMethod(
            this, [this, number, result] { emit answered(number, result); }, Qt::QueuedConnection);
    }
    db.reset();  // the connection goes on the thread that made it
}

// An unparsable query returns BadQuery before the database is touched. An empty or blank query
// skips parsing and only opens the database and checks whether it is empty.
CatalogAnswer CatalogSearcher::answer(std::unique_ptr<CatalogDatabase>& db, const QString& query) {
    CatalogAnswer a;
    std::optional<CatalogQuery> parsed;
    if (!query.trimmed().isEmpty()) {
        QueryParseResult p = parseCatalogQuery(query.toStdString());
        if (!p.query) {
            a.kind = CatalogAnswer::Kind::BadQuery;
            a.message = german(p.error);
            return a;
        }
        parsed = std::move(p.query);
    }
    std::string error;
    if (!db) {
        auto fresh = std::make_unique<CatalogDatabase>();
        // Progress reported while opening is sent to this object's thread as noticed.
        const auto notice = [this](const std::string& text) {
            const QString shown = QString::fromStdString(text);
            QMetaObject::invokeMethod(
                this, [this, shown] { emit noticed(shown); }, Qt::QueuedConnection);
        };
        // Only a successful open is kept in db, so a failed open is tried again by the next
        // search.
        if (!fresh->open(location_.toStdString(), error, notice)) {
            return unavailable(error);  // tried again with the next search
        }
        db = std::move(fresh);
    }
    if (parsed) {
        const SearchOutcome found = searchCatalog(*db, *parsed, limit_);
        if (!found.ok) {
            // A folder filter naming no folder is the query's fault, not the database's.
            if (found.error.rfind("Den Ordner", 0) == 0) {
                a.kind = CatalogAnswer::Kind::BadQuery;
                a.message = german(found.error);
                return a;
            }
            // Any other search error drops the connection, so the next search opens it anew.
            db.reset();
            return unavailable(found.error);
        }
        // With no hits at all, control falls through to the emptiness check, which tells an empty
        // catalogue apart from a query that matched nothing.
        if (found.total > 0) {
            std::vector<std::string> paths;
            for (const SearchHit& h : found.hits) {
                paths.push_back(h.path);
            }
            // A failed thumbnail read does not fail the answer: value_or gives an empty list, and
            // the results come without previews.
            const auto thumbnails = catalogThumbnails(*db, paths, error);
            a.results = resultsOf(found.hits, thumbnails.value_or(std::vector<QByteArray>{}));
            a.total = found.total;
            a.more = found.capped;
            return a;
        }
    }
    // nullopt means the check itself failed, not that the catalogue is empty.
    const std::optional<bool> empty = catalogIsEmpty(*db, error);
    if (!empty) {
        db.reset();
        return unavailable(error);
    }
    if (*empty) {
        a.kind = CatalogAnswer::Kind::EmptyCatalog;
        a.message = QStringLiteral(
            "Der Katalog ist leer … Nehmen Sie Ihre Zeichnungen mit „Katalog > Ordner "
            "aufnehmen ...“ auf.");
    } else if (parsed) {
        a.kind = CatalogAnswer::Kind::NothingFound;
        a.message = QStringLiteral("Keine Zeichnung gefunden.");
    }
    // An empty query on a catalogue that is not empty leaves kind Results with no results and no
    // message.
    return a;
}

}  // namespace planora

#include "catalog_search.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "catalog_indexer.h"
#include "catalog_search_sql.h"
#include "drawing_facts.h"
#include "short_grams.h"
#include "text_encoding.h"
#include "text_match.h"

namespace planora {

namespace {

// The candidates looked at: enough for ten pages of the hits asked for, and at least 1000. A
// word found in most drawings has more; the best of the first ones are shown and the total is
// given as "more than".
std::size_t mostCandidates(std::size_t limit) {
    return std::max<std::size_t>(1000, 10 * limit);
}

constexpr std::size_t kMatchesShown = 3;
constexpr std::size_t kLongestShownText = 120;

struct Candidate {
    std::string path;
    std::int64_t mtime = 0;
    std::int64_t contentId = 0;
    int version = 0;
    std::array<std::string, kInfoFieldCount> info;
    std::string layers;
};

// The text matches of a condition still to be looked up for showing: at most `room` of them, put
// at `position` among the matches (at the end when npos).
// `confirm`: the condition was taken from the index alone, which for a pattern with wildcards may
// have matched across two texts; without a matching text the drawing is not a hit.
struct TextsToShow {
    std::size_t condition = 0;
    std::size_t room = kMatchesShown;
    std::size_t position = std::string::npos;
    bool confirm = false;
};

// A hit while ranking.
struct Ranked {
    SearchHit hit;
    std::int64_t contentId = 0;
    std::vector<TextsToShow> textsToShow;
};

// A typed pattern, compiled once for every candidate.
struct Pattern {
    explicit Pattern(const std::string& typed) : match(typed) {}
    TextPattern match;
};

std::vector<std::string_view> lines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= s.size() && !s.empty()) {
        const std::size_t end = std::min(s.find('\n', start), s.size());
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

double fieldWeight(QueryField f) {
    switch (f) {
        case QueryField::FileName: return 8.0;
        case QueryField::Layer: return 4.0;
        case QueryField::Text: return 2.0;
        default: return 6.0;
    }
}

// Whether the index can find more than the pattern matches: a wildcard may reach from one text
// into the next, which the index holds as one run.
bool indexMayOvershoot(const TextCondition& c) {
    return c.pattern.find_first_of("*?") != std::string::npos;
}

// Looks for the pattern in one UTF-8 text; adds the match when found.
bool matchText(const TextPattern& pattern, QueryField field, std::string_view utf8,
               std::vector<SearchMatch>& found) {
    const std::string cp = toCp1252FromUtf8(utf8);
    const auto span = pattern.find(cp);
    if (!span) {
        return false;
    }
    std::size_t from = 0, to = cp.size();
    if (cp.size() > kLongestShownText) {
        from = span->begin > 40 ? span->begin - 40 : 0;
        to = std::min(cp.size(), std::max(span->end, from + kLongestShownText));
    }
    std::string shown = toUtf8FromCp1252(cp.substr(from, to - from));
    if (from > 0) shown = "…" + shown;
    if (to < cp.size()) shown += "…";
    found.push_back({field, shown,
                     toUtf8FromCp1252(cp.substr(span->begin, span->end - span->begin))});
    return true;
}

// The matches of one condition in the fields of a candidate other than its texts.
std::size_t matchFields(const Candidate& c, const TextCondition& cond, const TextPattern& pattern,
                        std::vector<SearchMatch>& found) {
    std::size_t count = 0;
    auto look = [&](QueryField field, std::string_view text) {
        if (matchText(pattern, field, text, found)) ++count;
    };
    for (SearchColumn col : searchColumnsOf(cond.field)) {
        if (col == SearchColumn::Name) {
            std::string name = c.path;
            if (!name.empty() && name.back() == ']') {
                name = name.substr(name.rfind('[') + 1);
                name.pop_back();
            }
            look(QueryField::FileName, name.substr(name.find_last_of('/') + 1));
        } else if (col == SearchColumn::Layers) {
            for (std::string_view l : lines(c.layers)) look(QueryField::Layer, l);
        } else if (col == SearchColumn::Info) {
            for (std::size_t i = 0; i < kInfoFieldCount; ++i) {
                const QueryField f = kInfoQueryFields[i];
                if (cond.field == f || cond.field == QueryField::Any ||
                    cond.field == QueryField::Info) {
                    for (std::string_view l : lines(c.info[i])) look(f, l);
                }
            }
        }
    }
    return count;
}

// Checks one text condition against a candidate and returns the score it adds, negative when
// nothing matches. Where no field but the texts matched, the index's word is taken; the texts are
// read later, for the hits shown and where the index may have overshot.
double checkCondition(const Candidate& c, std::size_t index, const TextCondition& cond,
                      const Pattern& pattern, Ranked& r) {
    std::vector<SearchMatch> found;
    const std::size_t count = matchFields(c, cond, pattern.match, found);
    if (found.empty()) {
        const auto cols = searchColumnsOf(cond.field);
        if (std::find(cols.begin(), cols.end(), SearchColumn::Texts) == cols.end()) {
            return -1.0;
        }
        r.textsToShow.push_back({index, kMatchesShown, std::string::npos, indexMayOvershoot(cond)});
        return fieldWeight(QueryField::Text);
    }
    double best = 0.0;
    for (const SearchMatch& m : found) best = std::max(best, fieldWeight(m.field));
    std::stable_sort(found.begin(), found.end(), [](const SearchMatch& a, const SearchMatch& b) {
        return fieldWeight(a.field) > fieldWeight(b.field);
    });
    found.resize(std::min(found.size(), kMatchesShown));
    r.hit.matches.insert(r.hit.matches.end(), found.begin(), found.end());
    return best + 0.1 * static_cast<double>(std::min<std::size_t>(count, 20));
}

std::optional<Ranked> rank(const Candidate& c, const CatalogQuery& q,
                           const std::vector<Pattern>& patterns) {
    Ranked r;
    r.hit.path = c.path;
    r.hit.version = c.version;
    r.hit.mtime = c.mtime;
    r.contentId = c.contentId;
    for (std::size_t i = 0; i < q.texts.size(); ++i) {
        const double s = checkCondition(c, i, q.texts[i], patterns[i], r);
        if (s < 0.0) {
            return std::nullopt;
        }
        r.hit.score += s;
    }
    return r;
}

// The texts (UTF-8 lines) of contents, by id.
class TextsReader {
  public:
    explicit TextsReader(CatalogDatabase& db) : db_(db), q_(db.db()) { q_.setForwardOnly(true); }

    // Reads the texts of `ids` not read before, in one statement.
    bool read(const std::vector<std::int64_t>& ids, std::string& error) {
        QStringList marks;
        std::vector<QVariant> values;
        for (std::int64_t id : ids) {
            if (texts_.count(id) == 0 && std::find(values.begin(), values.end(), qint64(id)) ==
                                             values.end()) {
                marks << QStringLiteral("?");
                values.emplace_back(qint64(id));
            }
        }
        if (values.empty()) return true;
        if (!q_.prepare("SELECT id, texts FROM catalog_contents WHERE id IN (" +
                        marks.join(',') + ")")) {
            error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q_);
            return false;
        }
        for (const QVariant& v : values) q_.addBindValue(v);
        if (!q_.exec()) {
            error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q_);
            return false;
        }
        while (q_.next()) {
            texts_[q_.value(0).toLongLong()] = q_.value(1).toString().toStdString();
        }
        q_.finish();
        return true;
    }
    const std::string& of(std::int64_t id) const {
        static const std::string none;
        const auto it = texts_.find(id);
        return it == texts_.end() ? none : it->second;
    }

  private:
    CatalogDatabase& db_;
    QSqlQuery q_;
    std::unordered_map<std::int64_t, std::string> texts_;
};

// Puts the matching texts into a ranked hit; false when a condition that needed its texts to be
// confirmed has none (the index matched across two texts).
bool addTextMatches(const CatalogQuery& query, const std::string& texts, Ranked& r) {
    auto matchesOf = [&](const TextsToShow& t) {
        const TextPattern pattern(query.texts[t.condition].pattern);
        std::vector<SearchMatch> found;
        for (std::string_view line : lines(texts)) {
            if (found.size() < t.room) matchText(pattern, QueryField::Text, line, found);
        }
        return found;
    };
    std::vector<std::vector<SearchMatch>> found;
    for (const TextsToShow& t : r.textsToShow) {
        found.push_back(matchesOf(t));
        if (t.confirm && found.back().empty()) return false;
    }
    // Those with a place first, from the last one back, so that the places stay right.
    std::vector<SearchMatch>& matches = r.hit.matches;
    for (std::size_t i = r.textsToShow.size(); i-- > 0;) {
        if (r.textsToShow[i].position != std::string::npos) {
            matches.insert(matches.begin() + static_cast<std::ptrdiff_t>(r.textsToShow[i].position),
                           found[i].begin(), found[i].end());
        }
    }
    for (std::size_t i = 0; i < r.textsToShow.size(); ++i) {
        if (r.textsToShow[i].position == std::string::npos) {
            matches.insert(matches.end(), found[i].begin(), found[i].end());
        }
    }
    return true;
}

bool needsConfirming(const Ranked& r) {
    return std::any_of(r.textsToShow.begin(), r.textsToShow.end(),
                       [](const TextsToShow& t) { return t.confirm; });
}

// Takes the best `limit` hits of the ranked candidates, with their matching texts, into `out`,
// leaving out those whose texts do not confirm them. Past the hits shown, the rest are confirmed
// too so that the total is exact, unless the candidates were cut off anyway.
bool takeHits(CatalogDatabase& db, const CatalogQuery& query, std::vector<Ranked>& ranked,
              std::size_t limit, SearchOutcome& out) {
    constexpr std::size_t kBatch = 64;
    TextsReader reader(db);
    std::size_t dropped = 0;
    for (std::size_t from = 0; from < ranked.size(); from += kBatch) {
        const std::size_t to = std::min(ranked.size(), from + kBatch);
        const bool showing = out.hits.size() < limit;
        if (!showing && out.capped) {
            break;
        }
        std::vector<std::int64_t> ids;
        for (std::size_t i = from; i < to; ++i) {
            if (showing ? !ranked[i].textsToShow.empty() : needsConfirming(ranked[i])) {
                ids.push_back(ranked[i].contentId);
            }
        }
        if (!reader.read(ids, out.error)) {
            return false;
        }
        for (std::size_t i = from; i < to; ++i) {
            Ranked& r = ranked[i];
            if (out.hits.size() < limit) {
                if (r.textsToShow.empty() || addTextMatches(query, reader.of(r.contentId), r)) {
                    out.hits.push_back(std::move(r.hit));
                } else {
                    ++dropped;
                }
            } else if (needsConfirming(r)) {
                r.textsToShow.erase(std::remove_if(r.textsToShow.begin(), r.textsToShow.end(),
                                                   [](const TextsToShow& t) { return !t.confirm; }),
                                    r.textsToShow.end());
                for (TextsToShow& t : r.textsToShow) t.room = 1;
                if (!addTextMatches(query, reader.of(r.contentId), r)) ++dropped;
            }
        }
    }
    out.total = ranked.size() - dropped;
    return true;
}

// On PostgreSQL a search with words runs in a transaction of its own that keeps the planner on
// the indexes: for a word found in most drawings it would rather read the contents in order and
// test every row (most of a second at 100,000 drawings), where the index gives the first
// thousands of rows in a few milliseconds. Nothing is written; the transaction is rolled back.
class IndexedSearch {
  public:
    IndexedSearch(CatalogDatabase& db, bool words) : db_(db) {
        if (words && db.kind() == CatalogDatabase::Kind::Postgres && db.db().transaction()) {
            open_ = true;
            QSqlQuery q(db.db());
            q.exec(QStringLiteral("SET LOCAL enable_seqscan TO off"));
            // The files found go to their contents one by one: a merge or hash join would read
            // every content row for a word in a hundred drawings.
            q.exec(QStringLiteral("SET LOCAL enable_mergejoin TO off"));
            q.exec(QStringLiteral("SET LOCAL enable_hashjoin TO off"));
            // A worker of its own would run the subquery of ids a second time.
            q.exec(QStringLiteral("SET LOCAL max_parallel_workers_per_gather TO 0"));
        }
    }
    ~IndexedSearch() {
        if (open_) db_.db().rollback();
    }
    IndexedSearch(const IndexedSearch&) = delete;
    IndexedSearch& operator=(const IndexedSearch&) = delete;

  private:
    CatalogDatabase& db_;
    bool open_ = false;
};

}  // namespace

SearchOutcome searchCatalog(CatalogDatabase& db, const CatalogQuery& query, std::size_t limit) {
    SearchOutcome out;
    const IndexedSearch indexed(db, !query.texts.empty());
    const std::size_t most = mostCandidates(limit);
    std::vector<SqlStatement> statements;
    if (!candidateStatements(db.kind(), query,
                             QStringLiteral("f.path, f.mtime, c.id, c.format_version, c.project,"
                                            " c.structure, c.building_part, c.saved_as,"
                                            " c.info_date, c.remarks, c.layers"),
                             most, statements, out.error)) {
        return out;
    }
    std::vector<Pattern> patterns;
    for (const TextCondition& c : query.texts) patterns.emplace_back(c.pattern);
    std::vector<Ranked> ranked;
    std::unordered_set<std::string> seen;
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    const bool pg = db.kind() == CatalogDatabase::Kind::Postgres && !query.texts.empty();
    for (const SqlStatement& statement : statements) {
        if (out.capped) {
            break;  // the later statements find only what ranks lower
        }
        if (pg) {
            // The statement by name may pass over the names; the others keep to their indexes.
            q.exec(statement.scansNames ? QStringLiteral("SET LOCAL enable_seqscan TO on")
                                        : QStringLiteral("SET LOCAL enable_seqscan TO off"));
        }
        if (!q.prepare(statement.sql)) {
            out.error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q);
            return out;
        }
        for (const QVariant& v : statement.values) q.addBindValue(v);
        if (!q.exec()) {
            out.error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q);
            return out;
        }
        std::size_t rows = 0;
        while (q.next()) {
            if (++rows > most || seen.size() >= most) {
                out.capped = true;
                break;
            }
            Candidate c;
            c.path = q.value(0).toString().toStdString();
            if (!seen.insert(c.path).second) {
                continue;
            }
            c.mtime = q.value(1).toLongLong();
            c.contentId = q.value(2).toLongLong();
            c.version = q.value(3).toInt();
            for (std::size_t i = 0; i < kInfoFieldCount; ++i) {
                c.info[i] = q.value(static_cast<int>(4 + i)).toString().toStdString();
            }
            c.layers = q.value(10).toString().toStdString();
            if (auto r = rank(c, query, patterns)) ranked.push_back(std::move(*r));
        }
        q.finish();
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.hit.score != b.hit.score ? a.hit.score > b.hit.score : a.hit.path < b.hit.path;
    });
    if (!takeHits(db, query, ranked, limit, out)) {
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace planora

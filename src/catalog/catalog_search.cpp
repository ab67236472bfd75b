#include "catalog_search.h"

#include <sys/stat.h>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "catalog_indexer.h"
#include "drawing_facts.h"
#include "short_grams.h"
#include "text_encoding.h"
#include "text_match.h"

namespace planora {

namespace {

constexpr std::size_t kMostCandidates = 5000;
constexpr std::size_t kMatchesShown = 3;
constexpr std::size_t kLongestShownText = 120;

// The SQL of one query: the WHERE conditions and their values in order.
struct SqlFilter {
    QString where;
    std::vector<QVariant> values;
    void add(const QString& condition, std::initializer_list<QVariant> vs) {
        where += QStringLiteral(" AND ") + condition;
        values.insert(values.end(), vs);
    }
};

std::string globEscaped(std::string_view s, bool keepWildcards) {
    std::string out;
    for (char c : s) {
        if (c == '[' || (!keepWildcards && (c == '*' || c == '?'))) {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string likeEscaped(std::string_view s, bool keepWildcards) {
    std::string out;
    for (char c : s) {
        if (c == '%' || c == '_' || c == '\\') {
            out += '\\';
            out += c;
        } else if (keepWildcards && c == '*') {
            out += '%';
        } else if (keepWildcards && c == '?') {
            out += '_';
        } else {
            out += c;
        }
    }
    return out;
}

enum Column { kTexts, kInfo, kLayers, kName };

// The folded form of a typed pattern without the blanks around it, which the find bar leaves out.
std::string foldedPattern(std::string_view typed) {
    const std::size_t first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = typed.find_last_not_of(" \t\r\n");
    return foldTypedText(typed.substr(first, last - first + 1));
}

std::vector<Column> columnsOf(QueryField field) {
    switch (field) {
        case QueryField::Any: return {kTexts, kInfo, kLayers, kName};
        case QueryField::Text: return {kTexts};
        case QueryField::Layer: return {kLayers};
        case QueryField::FileName: return {kName};
        default: return {kInfo};
    }
}

// An FTS5 query of the runs of at least three characters between the wildcards, each a phrase of
// trigrams (which finds it as a substring without reading the texts), restricted to the columns;
// empty when no run is that long. A superset of the pattern's matches where it has wildcards.
QString trigramQuery(const std::string& folded, const QStringList& columns) {
    QStringList phrases;
    const QString text = QString::fromStdString(folded);
    for (const QString& run : text.split(QRegularExpression(QStringLiteral("[*?]")))) {
        if (run.toUcs4().size() >= 3) {
            phrases << "\"" + QString(run).replace("\"", "\"\"") + "\"";
        }
    }
    if (phrases.isEmpty()) {
        return {};
    }
    // A column filter makes FTS5 read the positions; over every column it is left out.
    const QString all = "(" + phrases.join(QStringLiteral(" AND ")) + ")";
    return columns.size() == 3 ? all : "{" + columns.join(' ') + "} : " + all;
}

// The short-word tokens of a pattern none of whose runs is long enough for a trigram: for each
// run its token in each column, any of them, and every run. Empty when the pattern has a run of
// three characters or more. The tokens are separated by blanks for PostgreSQL (one group per
// run), and form an FTS5 query on SQLite.
std::vector<QStringList> shortRunTokens(const std::string& folded,
                                        const std::vector<Column>& columns) {
    std::vector<QStringList> groups;
    for (const std::string& run : patternRuns(folded)) {
        if (utf8Length(run) >= 3) {
            return {};
        }
        QStringList tokens;
        for (Column col : columns) {
            static const GramField kFields[] = {GramField::Text, GramField::Info, GramField::Layer};
            if (col != kName) {
                tokens << QString::fromStdString(shortGramToken(kFields[col], run));
            }
        }
        groups.push_back(tokens);
    }
    return groups;
}

// The condition on a drawing's contents of a text condition, as content ids from an index (empty
// when the condition looks at the file name only): the short-word index where no run of the
// pattern is long enough for trigrams, else the trigram index. Ids come from a subquery of their
// own, so that each database takes its index for it whatever the condition on the file name.
QString contentsCondition(CatalogDatabase::Kind kind, const std::string& folded,
                          const QString& likePattern, const std::vector<Column>& columns,
                          const QString& limit, std::vector<QVariant>& values) {
    static const char* const kColumns[] = {"folded_texts", "folded_info", "folded_layers"};
    const bool pg = kind == CatalogDatabase::Kind::Postgres;
    QStringList names;
    for (Column col : columns) {
        if (col != kName) names << QString::fromLatin1(kColumns[col]);
    }
    if (names.isEmpty()) {
        return {};
    }
    const std::vector<QStringList> shortTokens = shortRunTokens(folded, columns);
    QStringList terms;
    if (!shortTokens.empty()) {
        for (const QStringList& group : shortTokens) {
            if (pg) {
                terms << QStringLiteral(
                    "string_to_array(short_grams, ' ') && string_to_array(?, ' ')");
                values.push_back(group.join(' '));
            } else {
                terms << "(" + group.join(QStringLiteral(" OR ")) + ")";
            }
        }
        if (pg) {
            return "f.content_id IN (SELECT id FROM catalog_contents WHERE " +
                   terms.join(QStringLiteral(" AND ")) + limit + ")";
        }
        values.push_back(terms.join(QStringLiteral(" AND ")));
        return "f.content_id IN (SELECT rowid FROM catalog_short WHERE catalog_short MATCH ?" +
               limit + ")";
    }
    if (pg) {
        for (const QString& name : names) {
            terms << name + " LIKE ?";
            values.push_back(likePattern);
        }
        return "f.content_id IN (SELECT id FROM catalog_contents WHERE " +
               terms.join(QStringLiteral(" OR ")) + limit + ")";
    }
    values.push_back(trigramQuery(folded, names));
    return "f.content_id IN (SELECT rowid FROM catalog_fts WHERE catalog_fts MATCH ?" + limit + ")";
}

// `alone`: the query has no other condition, so that the first candidates the index gives are
// all that will be looked at (the search stops after kMostCandidates).
void addTextCondition(SqlFilter& sql, CatalogDatabase::Kind kind, const TextCondition& c,
                      bool alone) {
    const std::string folded = foldedPattern(c.pattern);
    const bool pg = kind == CatalogDatabase::Kind::Postgres;
    const QString pattern = QString::fromStdString(
        pg ? "%" + likeEscaped(folded, true) + "%" : "*" + globEscaped(folded, true) + "*");
    const std::vector<Column> columns = columnsOf(c.field);
    QStringList any;
    std::vector<QVariant> values;
    if (std::find(columns.begin(), columns.end(), kName) != columns.end()) {
        any << (pg ? "f.name_folded LIKE ?" : "f.name_folded GLOB ?");
        values.push_back(pattern);
    }
    const QString limit =
        alone ? QStringLiteral(" LIMIT %1").arg(kMostCandidates + 1) : QString();
    const QString contents = contentsCondition(kind, folded, pattern, columns, limit, values);
    if (!contents.isEmpty()) {
        any << contents;
    }
    sql.where += " AND (" + any.join(QStringLiteral(" OR ")) + ")";
    sql.values.insert(sql.values.end(), values.begin(), values.end());
}

qint64 dayStartNs(const CivilDate& d, int addDays) {
    const QDate date = QDate(d.year, d.month, d.day).addDays(addDays);
    return date.startOfDay().toMSecsSinceEpoch() * 1000000;
}

// The conditions of the filters other than text; false with `error` for a folder not there.
bool addFilters(SqlFilter& sql, CatalogDatabase::Kind kind, const CatalogQuery& q,
                std::string& error) {
    for (const IntRange& r : q.versions) {
        if (r.low) sql.add(QStringLiteral("c.format_version >= ?"), {qint64(*r.low)});
        if (r.high) sql.add(QStringLiteral("c.format_version <= ?"), {qint64(*r.high)});
    }
    for (std::int32_t s : q.scales) {
        sql.add(QStringLiteral("c.scales LIKE ?"), {QStringLiteral("%,%1,%").arg(s)});
    }
    for (const DateRange& r : q.changed) {
        if (r.first) sql.add(QStringLiteral("f.mtime >= ?"), {dayStartNs(*r.first, 0)});
        if (r.last) sql.add(QStringLiteral("f.mtime < ?"), {dayStartNs(*r.last, 1)});
    }
    for (const std::string& folder : q.folders) {
        struct stat st {};
        std::error_code ec;
        const std::string& local = folder;
        if (::stat(local.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "Den Ordner " + printableFileName(folder) + " gibt es nicht.";
            return false;
        }
        std::string root = storedPath(std::filesystem::canonical(local, ec).string());
        if (root != "/") {
            root += "/";
        }
        if (kind == CatalogDatabase::Kind::Postgres) {
            sql.add(QStringLiteral("f.path LIKE ?"),
                    {QString::fromStdString(likeEscaped(root, false) + "%")});
        } else {
            sql.add(QStringLiteral("f.path GLOB ?"),
                    {QString::fromStdString(globEscaped(root, false) + "*")});
        }
    }
    return true;
}

struct Candidate {
    std::string path;
    std::int64_t mtime = 0;
    std::int64_t contentId = 0;
    int version = 0;
    std::array<std::string, kInfoFieldCount> info;
    std::string layers;
    // The folded texts (UTF-8), loaded only where the index may have matched too much.
    std::optional<std::string> foldedTexts;
};

// The text matches of a condition still to be looked up for showing: at most `room` of them, put
// at `position` among the matches (at the end when npos).
struct TextsToShow {
    std::size_t condition = 0;
    std::size_t room = kMatchesShown;
    std::size_t position = std::string::npos;
};

// A hit while ranking.
struct Ranked {
    SearchHit hit;
    std::int64_t contentId = 0;
    std::vector<TextsToShow> textsToShow;
};

// A pattern and the longest run without wildcards of its folded form (UTF-8).
struct Pattern {
    explicit Pattern(const std::string& typed) : match(typed) {
        for (const std::string& run : patternRuns(foldedPattern(typed))) {
            if (run.size() > literal.size()) literal = run;
        }
    }
    TextPattern match;
    std::string literal;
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
    for (Column col : columnsOf(cond.field)) {
        if (col == kName) {
            std::string name = c.path;
            if (!name.empty() && name.back() == ']') {
                name = name.substr(name.rfind('[') + 1);
                name.pop_back();
            }
            look(QueryField::FileName, name.substr(name.find_last_of('/') + 1));
        } else if (col == kLayers) {
            for (std::string_view l : lines(c.layers)) look(QueryField::Layer, l);
        } else if (col == kInfo) {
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
// nothing matches. Text matches are looked up here only where the index may have overshot;
// otherwise the index's word is taken and the text is found later for the hits shown.
// The number of lines of folded UTF-8 texts that the pattern matches, at most `most`. A
// pattern matches a text exactly where it matches the text's folded form (folding twice changes
// nothing), and a matching line holds the pattern's longest run: only lines holding it are tried.
std::size_t countFoldedMatches(std::string_view folded, const Pattern& p, std::size_t most) {
    std::size_t count = 0;
    std::size_t from = 0;
    while (count < most) {
        const std::size_t hit = folded.find(p.literal, from);
        if (hit == std::string_view::npos) {
            break;
        }
        const std::size_t before = folded.rfind('\n', hit);
        const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
        const std::size_t end = std::min(folded.find('\n', hit), folded.size());
        if (p.match.matches(toCp1252FromUtf8(folded.substr(start, end - start)))) ++count;
        from = end + 1;
        if (from >= folded.size()) break;
    }
    return count;
}

// Checks one text condition against a candidate and returns the score it adds, negative when
// nothing matches. Text matches are counted here only where the index may have overshot;
// otherwise the index's word is taken. Matching texts are found for the hits shown only.
double checkCondition(const Candidate& c, std::size_t index, const TextCondition& cond,
                      const Pattern& pattern, Ranked& r) {
    std::vector<SearchMatch> found;
    std::size_t count = matchFields(c, cond, pattern.match, found);
    const auto cols = columnsOf(cond.field);
    const bool inTexts = std::find(cols.begin(), cols.end(), kTexts) != cols.end();
    std::size_t texts = 0;
    if (inTexts && c.foldedTexts) {
        texts = countFoldedMatches(*c.foldedTexts, pattern, 20);
    } else if (inTexts && found.empty()) {
        r.textsToShow.push_back({index});
        return fieldWeight(QueryField::Text);
    }
    if (found.empty() && texts == 0) {
        return -1.0;
    }
    double best = texts > 0 ? fieldWeight(QueryField::Text) : 0.0;
    for (const SearchMatch& m : found) best = std::max(best, fieldWeight(m.field));
    std::stable_sort(found.begin(), found.end(), [](const SearchMatch& a, const SearchMatch& b) {
        return fieldWeight(a.field) > fieldWeight(b.field);
    });
    found.resize(std::min(found.size(), kMatchesShown));
    r.hit.matches.insert(r.hit.matches.end(), found.begin(), found.end());
    if (texts > 0 && found.size() < kMatchesShown) {
        r.textsToShow.push_back({index, kMatchesShown - found.size(), r.hit.matches.size()});
    }
    return best + 0.1 * static_cast<double>(std::min<std::size_t>(count + texts, 20));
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

// Finds the matching texts of the hits shown whose text matches were left to the index.
bool showTextMatches(CatalogDatabase& db, const CatalogQuery& query, std::vector<Ranked>& ranked,
                     std::string& error) {
    QSqlQuery q(db.db());
    for (Ranked& r : ranked) {
        if (r.textsToShow.empty()) {
            continue;
        }
        if (!db.run(q, QStringLiteral("SELECT texts FROM catalog_contents WHERE id = ?"),
                    {qint64(r.contentId)}, error)) {
            return false;
        }
        const std::string texts = q.next() ? q.value(0).toString().toStdString() : std::string();
        auto matchesOf = [&](const TextsToShow& t) {
            const TextPattern pattern(query.texts[t.condition].pattern);
            std::vector<SearchMatch> found;
            for (std::string_view line : lines(texts)) {
                if (found.size() < t.room) matchText(pattern, QueryField::Text, line, found);
            }
            return found;
        };
        // Those with a place first, from the last one back, so that the places stay right.
        std::vector<SearchMatch>& matches = r.hit.matches;
        for (auto t = r.textsToShow.rbegin(); t != r.textsToShow.rend(); ++t) {
            if (t->position != std::string::npos) {
                const auto found = matchesOf(*t);
                matches.insert(matches.begin() + static_cast<std::ptrdiff_t>(t->position),
                               found.begin(), found.end());
            }
        }
        for (const TextsToShow& t : r.textsToShow) {
            if (t.position == std::string::npos) {
                const auto found = matchesOf(t);
                matches.insert(matches.end(), found.begin(), found.end());
            }
        }
    }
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
    SqlFilter sql;
    const bool alone = query.texts.size() == 1 && query.versions.empty() &&
                       query.scales.empty() && query.changed.empty() && query.folders.empty();
    for (const TextCondition& c : query.texts) {
        addTextCondition(sql, db.kind(), c, alone);
    }
    if (!addFilters(sql, db.kind(), query, out.error)) {
        return out;
    }
    const bool loadTexts = std::any_of(query.texts.begin(), query.texts.end(), indexMayOvershoot);
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    const QString statement =
        "SELECT f.path, f.mtime, c.id, c.format_version, c.project, c.structure,"
        " c.building_part, c.saved_as, c.info_date, c.remarks, c.layers" +
        // The folded texts as their UTF-8 bytes, without a detour through UTF-16.
        QString::fromLatin1(!loadTexts ? ""
                            : db.kind() == CatalogDatabase::Kind::Postgres
                                ? ", convert_to(c.folded_texts, 'UTF8')"
                                : ", CAST(c.folded_texts AS BLOB)") +
        " FROM catalog_files f JOIN catalog_contents c ON c.id = f.content_id WHERE 1 = 1" +
        sql.where + QStringLiteral(" LIMIT %1").arg(kMostCandidates + 1);
    if (!q.prepare(statement)) {
        out.error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q);
        return out;
    }
    for (const QVariant& v : sql.values) q.addBindValue(v);
    if (!q.exec()) {
        out.error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q);
        return out;
    }
    std::vector<Pattern> patterns;
    for (const TextCondition& c : query.texts) patterns.emplace_back(c.pattern);
    std::vector<Ranked> ranked;
    std::size_t candidates = 0;
    while (q.next()) {
        if (++candidates > kMostCandidates) {
            out.capped = true;
            break;
        }
        Candidate c;
        c.path = q.value(0).toString().toStdString();
        c.mtime = q.value(1).toLongLong();
        c.contentId = q.value(2).toLongLong();
        c.version = q.value(3).toInt();
        for (std::size_t i = 0; i < kInfoFieldCount; ++i) {
            c.info[i] = q.value(static_cast<int>(4 + i)).toString().toStdString();
        }
        c.layers = q.value(10).toString().toStdString();
        if (loadTexts) {
            const QByteArray utf8 = q.value(11).toByteArray();
            c.foldedTexts = std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        if (auto r = rank(c, query, patterns)) ranked.push_back(std::move(*r));
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.hit.score != b.hit.score ? a.hit.score > b.hit.score : a.hit.path < b.hit.path;
    });
    out.total = ranked.size();
    if (ranked.size() > limit) ranked.resize(limit);
    if (!showTextMatches(db, query, ranked, out.error)) {
        return out;
    }
    for (Ranked& r : ranked) out.hits.push_back(std::move(r.hit));
    out.ok = true;
    return out;
}

}  // namespace planora

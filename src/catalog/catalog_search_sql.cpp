#include "catalog_search_sql.h"

#include <sys/stat.h>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <filesystem>

#include "catalog_indexer.h"
#include "short_grams.h"
#include "text_encoding.h"

namespace planora {

namespace {

using Kind = CatalogDatabase::Kind;

// A piece of SQL and the values it binds, in order.
struct Part {
    QString sql;
    std::vector<QVariant> values;

    void andAlso(const Part& other) {
        if (other.sql.isEmpty()) return;
        sql += (sql.isEmpty() ? QString() : QStringLiteral(" AND ")) + other.sql;
        values.insert(values.end(), other.values.begin(), other.values.end());
    }
    void andAlso(const QString& condition, std::initializer_list<QVariant> vs) {
        andAlso(Part{condition, vs});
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

const char* const kFoldedColumns[] = {"folded_texts", "folded_info", "folded_layers"};

// One text condition as the statements need it.
struct Condition {
    std::string folded;
    QString anywhere;  // LIKE (PostgreSQL) or GLOB (SQLite) pattern matching it anywhere
    bool name = false;
    QStringList contents;  // the folded columns it looks at
    std::vector<SearchColumn> columns;
};

Condition conditionOf(Kind kind, const TextCondition& c) {
    Condition out;
    out.folded = foldedPattern(c.pattern);
    out.anywhere = QString::fromStdString(kind == Kind::Postgres
                                              ? "%" + likeEscaped(out.folded, true) + "%"
                                              : "*" + globEscaped(out.folded, true) + "*");
    out.columns = searchColumnsOf(c.field);
    for (SearchColumn col : out.columns) {
        if (col == SearchColumn::Name) {
            out.name = true;
        } else {
            out.contents << QString::fromLatin1(kFoldedColumns[static_cast<int>(col)]);
        }
    }
    return out;
}

QString matchOperator(Kind kind) {
    return kind == Kind::Postgres ? QStringLiteral(" LIKE ?") : QStringLiteral(" GLOB ?");
}

// The short-word tokens of the file names a pattern needs, all of them; empty when a run is long
// enough for the names' trigram index or holds a character the tokens leave out (four bytes).
QString nameGrams(const Condition& c) {
    QStringList tokens;
    for (const std::string& run : patternRuns(c.folded)) {
        if (utf8Length(run) >= 3 ||
            std::any_of(run.begin(), run.end(), [](char b) { return (b & 0xF8) == 0xF0; })) {
            return {};
        }
        tokens << QString::fromStdString(shortGramToken(GramField::Name, run));
    }
    return tokens.join(' ');
}

// The condition on the file name. On PostgreSQL a pattern of short runs goes through the names'
// short-word index first, which a plain LIKE cannot use.
Part nameTest(Kind kind, const Condition& c, const QString& alias) {
    Part like{alias + ".name_folded" + matchOperator(kind), {c.anywhere}};
    const QString grams = kind == Kind::Postgres ? nameGrams(c) : QString();
    if (grams.isEmpty()) {
        return like;
    }
    return {"(string_to_array(" + alias + ".name_grams, ' ') @> string_to_array(?, ' ') AND " +
                like.sql + ")",
            {grams, c.anywhere}};
}

// The condition read straight from the contents' columns, for rows found otherwise.
Part directContents(Kind kind, const Condition& c, const QString& alias) {
    QStringList terms;
    Part out;
    for (const QString& column : c.contents) {
        terms << alias + "." + column + matchOperator(kind);
        out.values.push_back(c.anywhere);
    }
    out.sql = "(" + terms.join(QStringLiteral(" OR ")) + ")";
    return out;
}

bool inTexts(const Condition& c) {
    return c.contents.contains(QString::fromLatin1(kFoldedColumns[0]));
}

// An FTS5 query of the runs of at least three characters between the wildcards, each a phrase of
// trigrams (which finds it as a substring without reading the texts), restricted to the columns;
// empty when no run is that long. A superset of the pattern's matches where it has wildcards.
QString trigramQuery(const Condition& c) {
    QStringList phrases;
    const QString text = QString::fromStdString(c.folded);
    for (const QString& run : text.split(QRegularExpression(QStringLiteral("[*?]")))) {
        if (run.toUcs4().size() >= 3) {
            phrases << "\"" + QString(run).replace("\"", "\"\"") + "\"";
        }
    }
    if (phrases.isEmpty()) {
        return {};
    }
    // A column filter makes FTS5 read the positions; over every column of the table it is left
    // out. The texts' table has all three columns, the fields' table the other two.
    const QString all = "(" + phrases.join(QStringLiteral(" AND ")) + ")";
    const bool everyColumn = c.contents.size() == (inTexts(c) ? 3 : 2);
    return everyColumn ? all : "{" + c.contents.join(' ') + "} : " + all;
}

// The short-word tokens of a pattern none of whose runs is long enough for a trigram: for each
// run its token in each column, any of them, and every run. Empty when the pattern has a run of
// three characters or more.
std::vector<QStringList> shortRunTokens(const Condition& c) {
    std::vector<QStringList> groups;
    for (const std::string& run : patternRuns(c.folded)) {
        if (utf8Length(run) >= 3) {
            return {};
        }
        QStringList tokens;
        for (SearchColumn col : c.columns) {
            static const GramField kFields[] = {GramField::Text, GramField::Info, GramField::Layer};
            if (col != SearchColumn::Name) {
                tokens << QString::fromStdString(
                    shortGramToken(kFields[static_cast<int>(col)], run));
            }
        }
        groups.push_back(tokens);
    }
    return groups;
}

qint64 dayStartNs(const CivilDate& d, int addDays) {
    const QDate date = QDate(d.year, d.month, d.day).addDays(addDays);
    return date.startOfDay().toMSecsSinceEpoch() * 1000000;
}

// The filters of a query on the contents (alias `c`) and on the file (alias `f`).
struct Filters {
    std::vector<std::string> roots;  // folders, as stored paths ending in '/'

    Part onContents(const CatalogQuery& q, const QString& c) const {
        Part out;
        for (const IntRange& r : q.versions) {
            if (r.low) out.andAlso(c + ".format_version >= ?", {qint64(*r.low)});
            if (r.high) out.andAlso(c + ".format_version <= ?", {qint64(*r.high)});
        }
        for (std::int32_t s : q.scales) {
            out.andAlso(c + ".scales LIKE ?", {QStringLiteral("%,%1,%").arg(s)});
        }
        return out;
    }

    Part onFile(Kind kind, const CatalogQuery& q, const QString& f) const {
        Part out;
        for (const DateRange& r : q.changed) {
            if (r.first) out.andAlso(f + ".mtime >= ?", {dayStartNs(*r.first, 0)});
            if (r.last) out.andAlso(f + ".mtime < ?", {dayStartNs(*r.last, 1)});
        }
        for (const std::string& root : roots) {
            if (kind == Kind::Postgres) {
                out.andAlso(f + ".path LIKE ?",
                            {QString::fromStdString(likeEscaped(root, false) + "%")});
            } else {
                out.andAlso(f + ".path GLOB ?",
                            {QString::fromStdString(globEscaped(root, false) + "*")});
            }
        }
        return out;
    }
};

bool filtersOf(const CatalogQuery& q, Filters& out, std::string& error) {
    for (const std::string& folder : q.folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "Den Ordner " + printableFileName(folder) + " gibt es nicht.";
            return false;
        }
        std::error_code ec;
        std::string root = storedPath(std::filesystem::canonical(folder, ec).string());
        if (root != "/") root += "/";
        out.roots.push_back(root);
    }
    return true;
}

QString limitOf(std::size_t most) {
    return QStringLiteral(" LIMIT %1").arg(most + 1);
}

// The ids of the contents that every condition finds, from the indexes, with the filters.
Part indexedContentIds(Kind kind, const std::vector<Condition>& conditions, const Part& onContents,
                       const Part& onFile, std::size_t most) {
    Part where;
    where.andAlso(onContents);
    if (!onFile.sql.isEmpty()) {
        Part exists{"EXISTS (SELECT 1 FROM catalog_files f2 WHERE f2.content_id = c2.id AND " +
                        onFile.sql + ")",
                    onFile.values};
        where.andAlso(exists);
    }
    if (kind == Kind::Postgres) {
        Part texts;
        for (const Condition& c : conditions) {
            const std::vector<QStringList> shortTokens = shortRunTokens(c);
            if (shortTokens.empty()) {
                texts.andAlso(directContents(kind, c, QStringLiteral("c2")));
            }
            for (const QStringList& group : shortTokens) {
                texts.andAlso(QStringLiteral("string_to_array(c2.short_grams, ' ') &&"
                                             " string_to_array(?, ' ')"),
                              {group.join(' ')});
            }
        }
        texts.andAlso(where);
        return {"SELECT c2.id FROM catalog_contents c2 WHERE " + texts.sql + limitOf(most),
                texts.values};
    }
    // Conditions on the texts go to the texts' trigram table, those on information fields and
    // layer names only to the small table of those two, short words to the short-word table.
    struct Table {
        QString name;
        QStringList terms;
    };
    Table tables[] = {{QStringLiteral("catalog_fts"), {}},
                      {QStringLiteral("catalog_fields_fts"), {}},
                      {QStringLiteral("catalog_short"), {}}};
    for (const Condition& c : conditions) {
        const std::vector<QStringList> shortTokens = shortRunTokens(c);
        if (shortTokens.empty()) {
            tables[inTexts(c) ? 0 : 1].terms << trigramQuery(c);
        }
        for (const QStringList& group : shortTokens) {
            tables[2].terms << "(" + group.join(QStringLiteral(" OR ")) + ")";
        }
    }
    // One full-text table leads and is read only as far as needed; the others narrow it, each
    // read once (the unary plus keeps SQLite from asking the leading table row by row).
    QString lead;
    Part sub;
    for (const Table& t : tables) {
        if (t.terms.isEmpty()) continue;
        const QString query = t.terms.join(QStringLiteral(" AND "));
        if (lead.isEmpty()) {
            lead = t.name;
            sub.andAlso(lead + " MATCH ?", {query});
        } else {
            sub.andAlso("+" + lead + ".rowid IN (SELECT rowid FROM " + t.name + " WHERE " + t.name +
                            " MATCH ?)",
                        {query});
        }
    }
    QString from = lead;
    if (!where.sql.isEmpty()) {
        from += " JOIN catalog_contents c2 ON c2.id = " + lead + ".rowid";
        sub.andAlso(where);
    }
    return {"SELECT " + lead + ".rowid AS id FROM " + from + " WHERE " + sub.sql + limitOf(most),
            sub.values};
}

}  // namespace

std::string foldedPattern(std::string_view typed) {
    const std::size_t first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = typed.find_last_not_of(" \t\r\n");
    return foldTypedText(typed.substr(first, last - first + 1));
}

std::vector<SearchColumn> searchColumnsOf(QueryField field) {
    switch (field) {
        case QueryField::Any:
            return {SearchColumn::Texts, SearchColumn::Info, SearchColumn::Layers,
                    SearchColumn::Name};
        case QueryField::Text: return {SearchColumn::Texts};
        case QueryField::Layer: return {SearchColumn::Layers};
        case QueryField::FileName: return {SearchColumn::Name};
        default: return {SearchColumn::Info};
    }
}

bool candidateStatements(Kind kind, const CatalogQuery& query, const QString& columns,
                         std::size_t most, std::vector<SqlStatement>& statements,
                         std::string& error) {
    Filters filters;
    if (!filtersOf(query, filters, error)) {
        return false;
    }
    const Part onContents = filters.onContents(query, QStringLiteral("c"));
    const Part onFile = filters.onFile(kind, query, QStringLiteral("f"));
    const QString select =
        "SELECT " + columns + " FROM catalog_files f JOIN catalog_contents c ON c.id = f.content_id";
    std::vector<Condition> conditions;
    for (const TextCondition& t : query.texts) conditions.push_back(conditionOf(kind, t));

    if (conditions.empty()) {
        Part where;
        where.andAlso(onContents);
        where.andAlso(onFile);
        statements.push_back({select + (where.sql.isEmpty() ? QString() : " WHERE " + where.sql) +
                                  limitOf(most),
                              where.values});
        return true;
    }
    // By name first, then by information fields and layer names, then by every column: the
    // earlier statements' hits rank higher and must not be cut off by the many found in texts.
    std::vector<SqlStatement> byContents;
    auto addByContents = [&](const std::vector<Condition>& conds) {
        const Part ids = indexedContentIds(
            kind, conds, filters.onContents(query, QStringLiteral("c2")),
            filters.onFile(kind, query, QStringLiteral("f2")), most);
        // The files are looked up for the ids found, rather than the ids for every file.
        Part where = ids;
        where.andAlso(onFile);
        byContents.push_back({"SELECT " + columns + " FROM (" + ids.sql +
                                  ") s JOIN catalog_files f ON f.content_id = s.id"
                                  " JOIN catalog_contents c ON c.id = s.id" +
                                  (onFile.sql.isEmpty() ? QString() : " WHERE " + onFile.sql) +
                                  limitOf(most),
                              where.values});
    };
    if (std::all_of(conditions.begin(), conditions.end(),
                    [](const Condition& c) { return !c.contents.isEmpty(); })) {
        std::vector<Condition> fields;
        bool textsLeftOut = false;
        for (Condition c : conditions) {
            const auto texts = std::find(c.columns.begin(), c.columns.end(), SearchColumn::Texts);
            if (texts != c.columns.end()) {
                c.columns.erase(texts);
                c.contents.removeAll(QString::fromLatin1(kFoldedColumns[0]));
                textsLeftOut = true;
            }
            if (!c.contents.isEmpty()) fields.push_back(std::move(c));
        }
        if (textsLeftOut && fields.size() == conditions.size()) {
            addByContents(fields);
        }
        addByContents(conditions);
    }
    if (std::any_of(conditions.begin(), conditions.end(),
                    [](const Condition& c) { return c.name; })) {
        QStringList names;
        Part where{QString(), {}};
        for (const Condition& c : conditions) {
            if (c.name) {
                const Part n = nameTest(kind, c, QStringLiteral("f"));
                names << n.sql;
                where.values.insert(where.values.end(), n.values.begin(), n.values.end());
            }
        }
        where.sql = "(" + names.join(QStringLiteral(" OR ")) + ")";
        for (const Condition& c : conditions) {
            if (!c.name) {
                where.andAlso(directContents(kind, c, QStringLiteral("c")));
            } else if (c.contents.isEmpty()) {
                where.andAlso(nameTest(kind, c, QStringLiteral("f")));
            } else {
                const Part n = nameTest(kind, c, QStringLiteral("f"));
                const Part d = directContents(kind, c, QStringLiteral("c"));
                Part either{"(" + n.sql + " OR " + d.sql + ")", n.values};
                either.values.insert(either.values.end(), d.values.begin(), d.values.end());
                where.andAlso(either);
            }
        }
        where.andAlso(onContents);
        where.andAlso(onFile);
        statements.push_back({select + " WHERE " + where.sql + limitOf(most), where.values, true});
    }
    statements.insert(statements.end(), byContents.begin(), byContents.end());
    return true;
}

}  // namespace planora

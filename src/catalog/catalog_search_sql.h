// The SQL that finds a query's candidate drawings. A drawing is found when every text condition
// holds in its file name or in its contents, and every filter holds. That splits into two
// statements, each of which the database answers from its indexes and can stop early:
//
//  - by contents: every text condition holds in the contents. The content ids come from one
//    subquery over the text indexes that also carries every filter, so that its LIMIT cuts off
//    only drawings that would have been found, and the files are looked up for those ids only;
//  - by name: some condition holds in the file name, the others in the name or the contents
//    (checked on those few rows directly). Only when a condition looks at file names.
//
// Both stop after `most` + 1 rows; the caller merges them by path.
#pragma once

#include <QString>
#include <QVariant>
#include <string>
#include <vector>

#include "catalog_database.h"
#include "catalog_query.h"

namespace planora {

struct SqlStatement {
    QString sql;
    std::vector<QVariant> values;
    // Reads the file names one by one where their index cannot help (a pattern of one or two
    // characters): a plain pass over the table is then the fastest way.
    bool scansNames = false;
};

// The columns a statement selects, with `f` for the file and `c` for its contents.
// False with a German `error` when a filter cannot be answered (a folder that is not there).
bool candidateStatements(CatalogDatabase::Kind kind, const CatalogQuery& query,
                         const QString& columns, std::size_t most,
                         std::vector<SqlStatement>& statements, std::string& error);

// The folded form of a typed pattern without the blanks around it, which the find bar leaves out.
std::string foldedPattern(std::string_view typed);

// Where a condition of the given field looks.
enum class SearchColumn { Texts, Info, Layers, Name };
std::vector<SearchColumn> searchColumnsOf(QueryField field);

}  // namespace planora

// Searching the catalogue: the query's words and filters become SQL statements over the text
// indexes (catalog_search_sql.h), whose candidates are ranked by where they matched; the best are
// given the texts that matched, read with the find bar's rules. Where a pattern with wildcards
// was taken from the index alone, its texts must confirm it (the index may see a match across
// two texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog_database.h"
#include "catalog_query.h"

namespace planora {

struct SearchMatch {
    QueryField field = QueryField::Text;
    std::string text;     // UTF-8, the whole text (long ones shortened around the match)
    std::string matched;  // UTF-8, the part the pattern matched
};

struct SearchHit {
    std::string path;
    double score = 0.0;
    int version = 0;
    std::int64_t mtime = 0;  // nanoseconds since 1970
    std::vector<SearchMatch> matches;
};

struct SearchOutcome {
    bool ok = false;
    std::string error;  // German, when not ok
    std::vector<SearchHit> hits;  // best first, at most the limit
    std::size_t total = 0;        // drawings found
    bool capped = false;          // more candidates than were looked at
};

SearchOutcome searchCatalog(CatalogDatabase& db, const CatalogQuery& query, std::size_t limit);

}  // namespace planora

// Searching the catalogue: the query's words and filters become one SQL statement over the
// trigram indexes, whose candidates are then checked text by text with the find bar's rules
// (the index finds a superset: a pattern may seem to match across two texts), ranked, and
// given the texts that matched.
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

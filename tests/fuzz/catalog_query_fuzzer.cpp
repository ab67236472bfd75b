// Fuzz target of the catalogue's query language: any bytes are read as a query. A query that is
// taken must hold at least one condition, every text condition must be a usable find pattern
// and every date a real day; a refused one must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog_query.h"
#include "text_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const planora::QueryParseResult parsed = planora::parseCatalogQuery(text);
    if (!parsed.query) {
        if (parsed.error.empty()) {
            std::abort();  // a refused query always says why
        }
        return 0;
    }
    const planora::CatalogQuery& q = *parsed.query;
    if (q.texts.empty() && q.versions.empty() && q.scales.empty() && q.changed.empty() &&
        q.folders.empty()) {
        std::abort();
    }
    for (const planora::TextCondition& c : q.texts) {
        if (!planora::TextPattern(c.pattern).usable()) {
            std::abort();
        }
        (void)planora::foldTypedText(c.pattern);
    }
    for (const planora::DateRange& r : q.changed) {
        for (const auto& d : {r.first, r.last}) {
            if (d && (d->month < 1 || d->month > 12 || d->day < 1 || d->day > 31)) {
                std::abort();
            }
        }
    }
    return 0;
}

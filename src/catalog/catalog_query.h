// The query language of the drawing catalogue: words and "phrases" searched in every text,
// information field, layer name and file name with the find bar's rules, and filters written as
// NAME:VALUE ("kunde:müller", "version:<1000", "maßstab:1:50", "geändert:2019..2021",
// "ordner:/srv/plaene"). Every word and filter must hold for a drawing to be found.
//
// Standard C++ only, so that the parser can be fuzzed on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace planora {

// Where a text condition looks.
enum class QueryField {
    Any,           // texts, information fields, layer names, file name
    Text,          // the drawing's texts
    Info,          // every information field ("kunde:", "info:")
    Project,       // "Projekt"
    Structure,     // "Bauwerk"
    BuildingPart,  // "Bauteil"
    SavedAs,       // "gespeichert unter"
    Date,          // "Datum"
    Remarks,       // "Bemerkungen"
    Layer,         // layer names
    FileName,      // the file's name (for zips and archives the entry's)
};

// The German name of a field as the results show it ("Text", "Projekt", ...).
const char* queryFieldLabel(QueryField field);
// The name of a field in the JSON output ("text", "projekt", ...).
const char* queryFieldKey(QueryField field);

struct TextCondition {
    QueryField field = QueryField::Any;
    std::string pattern;  // UTF-8 as typed, with * and ?
};

// A closed range; a missing end is open.
struct IntRange {
    std::optional<std::int64_t> low;
    std::optional<std::int64_t> high;
};

struct CivilDate {
    int year = 0;
    int month = 1;
    int day = 1;
};

// Both ends inclusive, whole days.
struct DateRange {
    std::optional<CivilDate> first;
    std::optional<CivilDate> last;
};

struct CatalogQuery {
    std::vector<TextCondition> texts;
    std::vector<IntRange> versions;
    std::vector<std::int32_t> scales;  // denominators
    std::vector<DateRange> changed;
    std::vector<std::string> folders;  // as typed
};

struct QueryParseResult {
    std::optional<CatalogQuery> query;
    std::string error;  // German, when query is empty
};

// Reads a query typed as UTF-8.
QueryParseResult parseCatalogQuery(std::string_view utf8);

// The folded form (find bar rules) of typed UTF-8 text, as UTF-8: lower case, "ß" as "ss",
// umlauts spelled out. `*` and `?` stay as they are.
std::string foldTypedText(std::string_view utf8);
// The folded form of Windows-1252 text, as UTF-8.
std::string foldDrawingText(std::string_view cp1252);

}  // namespace planora

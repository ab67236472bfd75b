/*
 * Turns typed query text into a CatalogQuery in one left-to-right scan: blanks are skipped, and
 * each item is a quoted phrase, a NAME:VALUE filter or a bare word. Filter names are folded before
 * lookup, so "Maßstab" and "geändert" match the table and name checks below. Text patterns are
 * checked with TextPattern but stored as typed, while version, scale and date values are parsed
 * into ranges here. The first problem ends parsing with a German message, and a query with no
 * condition is refused.
 */
#include "catalog_query.h"

#include <charconv>
#include <utility>

#include "text_encoding.h"
#include "text_match.h"

namespace planora {

namespace {

// Counted in bytes of the UTF-8 input, before any scanning.
constexpr std::size_t kLongestQuery = 4096;

// `folded` is compared with foldTypedText of the typed name, so the entries are written in folded
// form.
struct FieldName {
    const char* folded;  // the filter's name in the folded form
    QueryField field;
};

// The filters that look for text. The others are handled by name below.
constexpr FieldName kTextFilters[] = {
    {"kunde", QueryField::Info},        {"info", QueryField::Info},
    {"projekt", QueryField::Project},   {"bauwerk", QueryField::Structure},
    {"bauteil", QueryField::BuildingPart}, {"gespeichert", QueryField::SavedAs},
    {"datum", QueryField::Date},        {"bemerkung", QueryField::Remarks},
    {"bemerkungen", QueryField::Remarks}, {"folie", QueryField::Layer},
    {"layer", QueryField::Layer},       {"text", QueryField::Text},
    {"datei", QueryField::FileName},    {"name", QueryField::FileName},
};

// Only the text shown after an unknown name; the names themselves are checked in addFilter.
const char kKnownFilters[] =
    "Bekannt sind: text, kunde, projekt, bauwerk, bauteil, gespeichert, datum, bemerkung, "
    "folie, datei, version, maßstab, geändert, ordner.";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Letters and every byte of a multi-byte UTF-8 sequence count, so "geändert" reads as one name up
// to the ':'. Digits do not, so "a1:x" is read as a word.
bool isNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// from_chars must use the whole view: "" and "12a" fail, a value beyond int64 fails with an error
// code, and "-3" parses but is refused as negative.
std::optional<std::int64_t> parseNumber(std::string_view s) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) {
        return std::nullopt;
    }
    return v;
}

// Accepts "a..b" with either end left out, or an optional operator followed by a number. Traces:
// "<1000" gives high 999, ">5" gives low 6, "7" gives 7..7, "..2000" gives only high 2000. "<0" is
// refused because no value lies below zero.
std::optional<IntRange> parseIntRange(std::string_view s) {
    IntRange r;
    const std::size_t dots = s.find("..");
    if (dots != std::string_view::npos) {
        const std::string_view a = s.substr(0, dots), b = s.substr(dots + 2);
        if (a.empty() && b.empty()) {
            return std::nullopt;
        }
        if (!a.empty() && !(r.low = parseNumber(a))) {
            return std::nullopt;
        }
        if (!b.empty() && !(r.high = parseNumber(b))) {
            return std::nullopt;
        }
        return r;
    }
    std::string_view op;
    // Two-character operators come first; otherwise "<=5" would match "<" and leave "=5", which
    // parseNumber refuses.
    for (std::string_view o : {"<=", ">=", "<", ">", "="}) {
        if (s.substr(0, o.size()) == o) {
            op = o;
            break;
        }
    }
    const auto n = parseNumber(s.substr(op.size()));
    if (!n) {
        return std::nullopt;
    }
    if (op == "<") {
        if (*n == 0) {
            return std::nullopt;
        }
        r.high = *n - 1;
    } else if (op == "<=") {
        r.high = *n;
    } else if (op == ">") {
        r.low = *n + 1;
    } else if (op == ">=") {
        r.low = *n;
    } else {
        r.low = r.high = *n;
    }
    return r;
}

// Gregorian leap rule: 2000 is a leap year, 1900 is not. `month` must be 1 to 12, which parseDate
// checks before calling.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A date written as YYYY, YYYY-MM, YYYY-MM-DD or DD.MM.YYYY: its first and last day.
std::optional<std::pair<CivilDate, CivilDate>> parseDate(std::string_view s) {
    std::vector<std::string_view> parts;
    // Any dot selects the DD.MM.YYYY form; otherwise the text is split at '-'. Splitting gives one
    // part more than there are separators, so "2019-" yields an empty second part, which
    // parseNumber refuses.
    const char sep = s.find('.') != std::string_view::npos ? '.' : '-';
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() > 3 || (sep == '.' && parts.size() != 3)) {
        return std::nullopt;
    }
    if (sep == '.') {
        // Puts the year first, so every form reads year, month, day: "31.05.2019" gives v = {2019,
        // 5, 31}.
        std::swap(parts[0], parts[2]);
    }
    int v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto n = parseNumber(parts[i]);
        if (!n || *n > 9999) {
            return std::nullopt;
        }
        v[i] = static_cast<int>(*n);
    }
    // With the cap of 9999 above, the year must have four digits.
    if (v[0] < 1000 || (parts.size() > 1 && (v[1] < 1 || v[1] > 12))) {
        return std::nullopt;
    }
    // Parts left out widen the span: "2019" covers 2019-01-01 to 2019-12-31, and "2019-02" covers
    // 2019-02-01 to 2019-02-28.
    CivilDate first{v[0], parts.size() > 1 ? v[1] : 1, 1};
    CivilDate last{v[0], parts.size() > 1 ? v[1] : 12, 1};
    last.day = daysInMonth(last.year, last.month);
    if (parts.size() == 3) {
        // The day is checked against its real month: "2020-02-30" is refused, "29.02.2020" is
        // accepted.
        if (v[2] < 1 || v[2] > daysInMonth(v[0], v[1])) {
            return std::nullopt;
        }
        first.day = last.day = v[2];
    }
    return std::pair{first, last};
}

// Without "..", the range is the span of the single date. With it, the range runs from the first
// day of the left date to the last day of the right one: "2019..2021" covers 2019-01-01 to
// 2021-12-31. A side left empty stays open.
std::optional<DateRange> parseDateRange(std::string_view s) {
    DateRange r;
    const std::size_t dots = s.find("..");
    if (dots == std::string_view::npos) {
        const auto d = parseDate(s);
        if (!d) {
            return std::nullopt;
        }
        return DateRange{d->first, d->second};
    }
    const std::string_view a = s.substr(0, dots), b = s.substr(dots + 2);
    if (a.empty() && b.empty()) {
        return std::nullopt;
    }
    if (!a.empty()) {
        const auto d = parseDate(a);
        if (!d) {
            return std::nullopt;
        }
        r.first = d->first;
    }
    if (!b.empty()) {
        const auto d = parseDate(b);
        if (!d) {
            return std::nullopt;
        }
        r.last = d->second;
    }
    return r;
}

// Name and value inside German quotation marks, for the messages.
std::string quoted(std::string_view name, std::string_view value) {
    return "„" + std::string(name) + ":" + std::string(value) + "“";
}

// Adds one filter to the query; returns the German reason when it cannot be used.
std::string addFilter(CatalogQuery& q, std::string_view name, std::string_view value) {
    // Folded so that case and spelling do not matter, e.g. "Kunde" becomes "kunde" and "Maßstab"
    // becomes "massstab".
    const std::string key = foldTypedText(name);
    for (const FieldName& f : kTextFilters) {
        if (key == f.folded) {
            // Compiled only to check that it can be used; the condition keeps the text as typed.
            const TextPattern pattern(value);
            if (!pattern.usable()) {
                return quoted(name, value) + ": " + pattern.problemText();
            }
            q.texts.push_back({f.field, std::string(value)});
            return {};
        }
    }
    if (key == "version") {
        const auto r = parseIntRange(value);
        if (!r) {
            return quoted(name, value) +
                   ": bitte eine Versionsnummer oder einen Bereich wie <1000 oder 1000..2000 "
                   "angeben.";
        }
        q.versions.push_back(*r);
    } else if (key == "massstab") {
        // The "1:" is optional, so "1:50" and "50" both give 50; the upper bound keeps the value
        // inside int32.
        const std::string_view v = value.substr(0, 2) == "1:" ? value.substr(2) : value;
        const auto n = parseNumber(v);
        if (!n || *n < 1 || *n > 1000000) {
            return quoted(name, value) + ": bitte einen Maßstab wie 1:50 angeben.";
        }
        q.scales.push_back(static_cast<std::int32_t>(*n));
    } else if (key == "geaendert") {
        const auto r = parseDateRange(value);
        if (!r) {
            return quoted(name, value) +
                   ": bitte ein Datum wie 2019, 2019-05, 2019-05-31 oder 31.05.2019 oder einen "
                   "Bereich wie 2019..2021 angeben.";
        }
        q.changed.push_back(*r);
    } else if (key == "ordner") {
        // Stored as typed, with no check here.
        q.folders.emplace_back(value);
    } else {
        return "Unbekannter Filter „" + std::string(name) + ":“. " + kKnownFilters;
    }
    return {};
}

// Reads a "…" run starting at s[i] == '"'; advances i past the closing mark.
std::optional<std::string_view> readQuoted(std::string_view s, std::size_t& i) {
    // Quotes have no escapes: the next '"' closes the run. On failure `i` is left unchanged, and
    // callers then return an error.
    const std::size_t close = s.find('"', i + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view inner = s.substr(i + 1, close - i - 1);
    i = close + 1;
    return inner;
}

std::string addWord(CatalogQuery& q, std::string_view word) {
    const TextPattern pattern(word);
    if (!pattern.usable()) {
        return "„" + std::string(word) + "“: " + pattern.problemText();
    }
    q.texts.push_back({QueryField::Any, std::string(word)});
    return {};
}

// Reads the item at s[i] (a word, a phrase or a filter) into the query.
std::string readItem(CatalogQuery& q, std::string_view s, std::size_t& i) {
    const char kUnclosed[] = "Ein Anführungszeichen ist nicht geschlossen.";
    // A '"' starts a phrase only at the start of an item; inside a word, as in ab"c, it stays part
    // of the word.
    if (s[i] == '"') {
        const auto phrase = readQuoted(s, i);
        return phrase ? addWord(q, *phrase) : kUnclosed;
    }
    std::size_t j = i;
    while (j < s.size() && isNameByte(s[j])) {
        ++j;
    }
    if (j > i && j < s.size() && s[j] == ':') {
        const std::string_view name = s.substr(i, j - i);
        i = j + 1;
        std::string_view value;
        // A quoted value may hold blanks, e.g. ordner:"/srv/alte plaene".
        if (i < s.size() && s[i] == '"') {
            const auto v = readQuoted(s, i);
            if (!v) {
                return kUnclosed;
            }
            value = *v;
        } else {
            const std::size_t start = i;
            while (i < s.size() && !isBlank(s[i])) {
                ++i;
            }
            value = s.substr(start, i - start);
        }
        // Reached for "kunde:" followed by a blank or the end of the input, and for kunde:"".
        if (value.empty()) {
            return "Dem Filter „" + std::string(name) + ":“ fehlt ein Wert.";
        }
        return addFilter(q, name, value);
    }
    const std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) {
        ++i;
    }
    return addWord(q, s.substr(start, i - start));
}

}  // namespace

// Any is reported like Text. The empty string after the switch is returned only for a value
// outside the enum.
const char* queryFieldLabel(QueryField field) {
    switch (field) {
        case QueryField::Any:
        case QueryField::Text: return "Text";
        case QueryField::Info: return "Zeichnungsinformationen";
        case QueryField::Project: return "Projekt";
        case QueryField::Structure: return "Bauwerk";
        case QueryField::BuildingPart: return "Bauteil";
        case QueryField::SavedAs: return "gespeichert unter";
        case QueryField::Date: return "Datum";
        case QueryField::Remarks: return "Bemerkungen";
        case QueryField::Layer: return "Folie";
        case QueryField::FileName: return "Dateiname";
    }
    return "";
}

const char* queryFieldKey(QueryField field) {
    switch (field) {
        case QueryField::Any:
        case QueryField::Text: return "text";
        case QueryField::Info: return "info";
        case QueryField::Project: return "projekt";
        case QueryField::Structure: return "bauwerk";
        case QueryField::BuildingPart: return "bauteil";
        case QueryField::SavedAs: return "gespeichert";
        case QueryField::Date: return "datum";
        case QueryField::Remarks: return "bemerkungen";
        case QueryField::Layer: return "folie";
        case QueryField::FileName: return "datei";
    }
    return "";
}

QueryParseResult parseCatalogQuery(std::string_view s) {
    QueryParseResult result;
    if (s.size() > kLongestQuery) {
        result.error = "Die Suchanfrage ist zu lang (höchstens 4096 Zeichen).";
        return result;
    }
    CatalogQuery q;
    std::size_t i = 0;
    // Each successful readItem starts on a non-blank byte and moves `i` forward by at least one
    // byte, so the loop ends.
    while (i < s.size()) {
        if (isBlank(s[i])) {
            ++i;
            continue;
        }
        std::string error = readItem(q, s, i);
        if (!error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }
    // Input made only of blanks ends here.
    if (q.texts.empty() && q.versions.empty() && q.scales.empty() && q.changed.empty() &&
        q.folders.empty()) {
        result.error = "Bitte einen Suchbegriff oder Filter angeben.";
        return result;
    }
    result.query = std::move(q);
    return result;
}

std::string foldDrawingText(std::string_view cp1252) {
    return toUtf8FromCp1252(foldCp1252(cp1252).folded);
}

// Typed text goes through Windows-1252 first, so it is folded by the same rules as drawing text
// and the two folded forms can be compared.
std::string foldTypedText(std::string_view utf8) {
    return foldDrawingText(toCp1252FromUtf8(utf8));
}

}  // namespace planora

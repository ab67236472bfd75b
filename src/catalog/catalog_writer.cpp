/*
 * Turns a drawing's extracted facts into catalogue rows and writes them through two prepared
 * statements. Contents are stored once per hash, and a second insert of the same hash leaves the
 * stored row as it is. File rows are upserted by path and point to their contents by looking the
 * hash up. So prepare must succeed first, and addContent must run for a hash before addFile names
 * it, or no file row is written.
 */
#include "catalog_writer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "catalog_query.h"
#include "text_encoding.h"

namespace planora {

namespace {

// The 22 placeholders take makeContentRow's values in the same order. A second row with an
// existing hash is ignored rather than reported.
const char kInsertContent[] =
    "INSERT INTO catalog_contents (hash, format_version, project, structure, building_part,"
    " saved_as, info_date, remarks, layers, scales, element_total, figure_counts, extent_xmin,"
    " extent_ymin, extent_xmax, extent_ymax, texts, folded_texts, folded_info, folded_layers,"
    " thumbnail, short_grams) VALUES"
    " (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (hash) DO NOTHING";
// The content id comes from the SELECT. When no content row has this hash, the statement inserts
// nothing and reports no error.
const char kUpsertFile[] =
    "INSERT INTO catalog_files (path, name_folded, name_grams, size, mtime, content_id)"
    " SELECT ?, ?, ?, ?, ?, id FROM catalog_contents WHERE hash = ?"
    " ON CONFLICT (path) DO UPDATE SET name_folded = excluded.name_folded,"
    " name_grams = excluded.name_grams, size = excluded.size, mtime = excluded.mtime,"
    " content_id = excluded.content_id";

// Appends one text as a line: line breaks inside it become blanks.
void appendLine(std::string& out, std::string_view text) {
    // The newline is written only between texts, so the result has no leading or trailing
    // separator.
    if (!out.empty()) {
        out += '\n';
    }
    // Only the newly appended part is rewritten, which keeps the separators between earlier texts.
    // For example, "a" plus "b\nc" gives "a\nb c".
    const std::size_t from = out.size();
    out += text;
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\n', ' ');
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\r', ' ');
}

// Without extents, each of the four columns gets a null double rather than 0.0.
QVariant nullableDouble(const std::optional<GeometryBox>& box, double GeometryBox::*field) {
    return box ? QVariant((*box).*field) : QVariant(QMetaType::fromType<double>());
}

QString figureCountsJson(const DrawingFacts& f) {
    QJsonObject o;
    o["lines"] = static_cast<qint64>(f.figures.lines);
    o["outlines"] = static_cast<qint64>(f.figures.outlines);
    o["circles"] = static_cast<qint64>(f.figures.circles);
    o["arcs"] = static_cast<qint64>(f.figures.arcs);
    o["texts"] = static_cast<qint64>(f.figures.texts);
    o["areas"] = static_cast<qint64>(f.figures.areas);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// A path ending in ']' names the part between the last '[' and that bracket. For example,
// "x[d/plan]" gives "d/plan" and then "plan". The name is what follows the last '/' or '\\'.
std::string shownFileName(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() == ']') {
        p = p.substr(p.rfind('[') + 1);
        p.pop_back();
    }
    const std::size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

ContentRow makeContentRow(const std::string& hash, const DrawingFacts& f,
                          const QByteArray& thumbnailPng) {
    std::string texts, folded, info, layers, plainLayers;
    for (const std::string& t : f.texts) {
        appendLine(texts, toUtf8FromCp1252(t));
        appendLine(folded, foldDrawingText(t));
    }
    // The remarks keep their lines.
    auto join = [](std::string& out, const std::string& s) {
        if (!out.empty())
            out += '\n';
        out += s;
    };
    for (const std::string& i : f.info) {
        join(info, foldTypedText(i));
    }
    for (const std::string& l : f.layers) {
        join(layers, foldTypedText(l));
        join(plainLayers, l);
    }
    // Every scale is wrapped in commas, as in ",50,100,", so the search's LIKE '%,100,%' cannot
    // match 1000.
    std::string scaleList = ",";
    for (std::int32_t s : f.scales) {
        scaleList += std::to_string(s) + ",";
    }
    // The short-word tokens are built from the folded texts, information fields and layers.
    const std::string tokens = shortGramTokensOf(folded, info, layers);
    ContentRow row;
    row.hash = hash;
    row.values = {text(hash),
                  f.version,
                  text(f.info[kFieldProject]),
                  text(f.info[kFieldStructure]),
                  text(f.info[kFieldBuildingPart]),
                  text(f.info[kFieldSavedAs]),
                  text(f.info[kFieldDate]),
                  text(f.info[kFieldRemarks]),
                  text(plainLayers),
                  text(scaleList),
                  static_cast<qint64>(f.elements),
                  figureCountsJson(f),
                  nullableDouble(f.extents, &GeometryBox::xmin),
                  nullableDouble(f.extents, &GeometryBox::ymin),
                  nullableDouble(f.extents, &GeometryBox::xmax),
                  nullableDouble(f.extents, &GeometryBox::ymax),
                  text(texts),
                  text(folded),
                  text(info),
                  text(layers),
                  thumbnailPng,
                  text(tokens)};
    return row;
}

bool CatalogWriter::prepare(std::string& error) {
    if (!content_.prepare(QString::fromLatin1(kInsertContent)) ||
        !file_.prepare(QString::fromLatin1(kUpsertFile))) {
        error = "Katalog kann nicht geschrieben werden: " + CatalogDatabase::errorText(content_) +
                CatalogDatabase::errorText(file_);
        return false;
    }
    return true;
}

bool CatalogWriter::addContent(const ContentRow& row, std::string& error) {
    // Values are bound by position, so their order must match the statement's column list.
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        content_.bindValue(static_cast<int>(i), row.values[i]);
    }
    if (!content_.exec()) {
        error = "Katalog kann nicht geschrieben werden: " + CatalogDatabase::errorText(content_);
        return false;
    }
    return true;
}

bool CatalogWriter::addFile(const std::string& path, std::int64_t size, std::int64_t mtime,
                            const std::string& hash, bool& written, std::string& error) {
    // The folded name feeds both the name column the search matches and its short-word tokens.
    const std::string name = foldTypedText(shownFileName(path));
    const QVariant values[] = {text(path),
                               text(name),
                               text(nameGramTokensOf(name)),
                               static_cast<qint64>(size),
                               static_cast<qint64>(mtime),
                               text(hash)};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        file_.bindValue(static_cast<int>(i), values[i]);
    }
    if (!file_.exec()) {
        error = "Katalog kann nicht geschrieben werden: " + CatalogDatabase::errorText(file_);
        return false;
    }
    // This is false when the hash had no content row and nothing was inserted or updated.
    written = file_.numRowsAffected() > 0;
    return true;
}

}  // namespace planora

// Writing drawings into the catalogue: the row of a drawing's content is made from its facts on
// any thread (folding, the short-word tokens), and written by the one thread that holds the
// database, inside a transaction the caller runs. Contents are kept once per hash; a file refers
// to its content.
#pragma once

#include <QByteArray>
#include <QSqlQuery>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog_database.h"
#include "drawing_facts.h"

namespace planora {

struct ContentRow {
    std::string hash;
    std::vector<QVariant> values;  // in the order of the insert statement
};

ContentRow makeContentRow(const std::string& hash, const DrawingFacts& facts,
                          const QByteArray& thumbnailPng);

class CatalogWriter {
  public:
    explicit CatalogWriter(CatalogDatabase& db) : content_(db.db()), file_(db.db()) {}

    // Prepares the statements; call inside the transaction, before the others.
    bool prepare(std::string& error);
    // Adds a content; one of the same hash already there (written by another indexer) is kept.
    bool addContent(const ContentRow& row, std::string& error);
    // Records a file of the content with `hash`. `written` is false when that content is not (or
    // no longer) in the catalogue.
    bool addFile(const std::string& path, std::int64_t size, std::int64_t mtime,
                 const std::string& hash, bool& written, std::string& error);

  private:
    QSqlQuery content_, file_;
};

// The last part of a stored path; for "a/plans.zip[EG/wand.akt]" the entry's name.
std::string shownFileName(const std::string& path);

}  // namespace planora

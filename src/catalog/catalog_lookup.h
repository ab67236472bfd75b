// What the program's search window asks of the catalogue besides a search: the stored previews
// of the drawings found, and whether the catalogue holds any drawing at all.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "catalog_database.h"

namespace planora {

// The PNG previews of the drawings at `paths` (as search results name them), in that order; an
// empty entry where none is stored. None with `error` set when the query fails.
std::optional<std::vector<QByteArray>> catalogThumbnails(CatalogDatabase& db,
                                                         const std::vector<std::string>& paths,
                                                         std::string& error);

// Whether no drawing is recorded; none with `error` set when the query fails.
std::optional<bool> catalogIsEmpty(CatalogDatabase& db, std::string& error);

}  // namespace planora

/*
 * Answers two catalogue questions, each with a single SQL statement: the stored previews for a
 * list of paths, found by joining files to their contents, and whether any file row exists. Both
 * report a failed query through `error` and an empty optional.
 */
#include "catalog_lookup.h"

#include <QSqlQuery>
#include <unordered_map>

namespace planora {

std::optional<std::vector<QByteArray>> catalogThumbnails(CatalogDatabase& db,
                                                         const std::vector<std::string>& paths,
                                                         std::string& error) {
    // Sized up front so that each answer lands at its path's position; an empty path list returns
    // at once, with no query.
    std::vector<QByteArray> out(paths.size());
    if (paths.empty()) {
        return out;
    }
    // One placeholder per path, e.g. three paths give "?, ?, ?"; the values are bound below in the
    // same order.
    QString marks;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT f.path, c.thumbnail FROM catalog_files f JOIN "
                                  "catalog_contents c ON c.id = f.content_id WHERE f.path IN (") +
                   marks + QStringLiteral(")"))) {
        error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q);
        return std::nullopt;
    }
    for (const std::string& p : paths) {
        q.addBindValue(QString::fromStdString(p));
    }
    if (!q.exec()) {
        error = "Katalogabfrage fehlgeschlagen: " + CatalogDatabase::errorText(q);
        return std::nullopt;
    }
    // Rows arrive in no set order, so they are keyed by path; a path given twice gets the same
    // preview in both places, and a path with no row keeps an empty array.
    std::unordered_map<std::string, QByteArray> found;
    while (q.next()) {
        found[q.value(0).toString().toStdString()] = q.value(1).toByteArray();
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto it = found.find(paths[i]);
        if (it != found.end()) {
            out[i] = it->second;
        }
    }
    return out;
}

std::optional<bool> catalogIsEmpty(CatalogDatabase& db, std::string& error) {
    QSqlQuery q(db.db());
    if (!db.run(q, QStringLiteral("SELECT 1 FROM catalog_files LIMIT 1"), {}, error)) {
        return std::nullopt;
    }
    // LIMIT 1 stops at the first row, so an empty catalogue is the only case where next() finds
    // nothing.
    return !q.next();
}

}  // namespace planora

/*
 * Helpers for showing catalogue results, plus the list model that holds them; the model answers
 * only top-level rows in column 0.
 */
#include "catalog_results.h"

namespace planora {

ContextParts contextParts(const QString& text, const QString& matched) {
    if (matched.isEmpty()) {
        return {text, {}, {}};
    }
    // The match is a piece of the text as stored; the case-insensitive search covers a text
    // that was shortened and rejoined.
    qsizetype at = text.indexOf(matched);
    if (at < 0) {
        at = text.indexOf(matched, 0, Qt::CaseInsensitive);
    }
    // Example: text "Wand EG" with matched "eg" fails the exact search, then is found at 5
    // ignoring case. That gives before "Wand ", match "EG" and an empty after. The match is cut
    // from the text, so it keeps the text's case.
    if (at < 0) {
        return {text, {}, {}};
    }
    return {text.left(at), text.mid(at, matched.size()), text.mid(at + matched.size())};
}

std::optional<QString> zoomText(const CatalogResult& result) {
    for (const ResultMatch& m : result.matches) {
        // Only all-blank matches are skipped; the matched part is returned untrimmed.
        if (m.inDrawing && !m.matched.trimmed().isEmpty()) {
            return m.matched;
        }
    }
    return std::nullopt;
}

QString timeLeftText(std::size_t done, std::size_t total, double seconds) {
    if (done == 0 || done >= total || seconds < 0) {
        return {};
    }
    // Linear estimate from the average so far. For example, 10 of 40 done after 20 s gives 2 s ×
    // 30 = 60 s, shown as "noch etwa 1 min 0 s". Adding 0.5 rounds to the nearest second.
    const double left = seconds / static_cast<double>(done) * static_cast<double>(total - done);
    const long s = static_cast<long>(left + 0.5);
    if (s < 60) {
        return QStringLiteral("noch etwa %1 s").arg(s);
    }
    return QStringLiteral("noch etwa %1 min %2 s").arg(s / 60).arg(s % 60);
}

int CatalogResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(results_.size());
}

QVariant CatalogResultModel::data(const QModelIndex& index, int role) const {
    const CatalogResult* r = result(index.row());
    if (!r || index.column() != 0) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case PathRole:
            return r->path;
        case Qt::DecorationRole:
            return r->thumbnail;
        case Qt::ToolTipRole:
            return r->path;
        case MatchesRole:
            return QVariant::fromValue(r->matches);
        default:
            return {};
    }
}

void CatalogResultModel::setResults(std::vector<CatalogResult> results) {
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
}

// Null for a row outside the results; the pointer stays valid only until the next setResults.
const CatalogResult* CatalogResultModel::result(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < results_.size()
               ? &results_[static_cast<std::size_t>(row)]
               : nullptr;
}

}  // namespace planora

// The search window's results and the rules around them: which answer may still be shown while
// the user types on, how a matched text is split for showing the match in its context, and the
// time-left estimate of an indexing run. Qt Core and Gui only, no widgets.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace planora {

// One matched text of a result, as shown: "Text", "Projekt", "Folie", "Dateiname", ...
struct ResultMatch {
    QString field;           // the field's German label
    QString text;            // the whole text (long ones shortened around the match)
    QString matched;         // the part the query matched
    bool inDrawing = false;  // a text of the drawing itself: the window can zoom to it
};

struct CatalogResult {
    QString path;  // as the catalogue names it: "schule.zip[EG/turnhalle.akt]"
    QImage thumbnail;
    std::vector<ResultMatch> matches;
};

// A matched text cut in three for showing: before, the match, after. When the match cannot be
// found in the text (it was shortened past it) the whole text is `before`.
struct ContextParts {
    QString before;
    QString match;
    QString after;
};
ContextParts contextParts(const QString& text, const QString& matched);

// The text the main window searches for in the opened drawing to zoom to the hit: the first
// match in a drawing text; none when only the file name, a field or a layer matched.
std::optional<QString> zoomText(const CatalogResult& result);

// Numbers the searches as they are asked for, so that an answer that comes back after a newer
// search was asked for is dropped instead of replacing what the newer one shows.
class SearchSequence {
  public:
    // A new search is asked for; returns its number.
    std::uint64_t next() { return ++asked_; }
    // Whether the answer to search `number` is still wanted.
    bool wanted(std::uint64_t number) const { return number == asked_; }

  private:
    std::uint64_t asked_ = 0;
};

// "noch etwa 12 s" / "noch etwa 3 min 5 s" from what is done after `seconds`; empty before the
// first drawing is done or once all are.
QString timeLeftText(std::size_t done, std::size_t total, double seconds);

// The results of one search for the list view: the path as display text, the thumbnail as
// decoration, and the matches for the delegate.
class CatalogResultModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { MatchesRole = Qt::UserRole + 1, PathRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setResults(std::vector<CatalogResult> results);
    const std::vector<CatalogResult>& results() const { return results_; }
    const CatalogResult* result(int row) const;

  private:
    std::vector<CatalogResult> results_;
};

}  // namespace planora

Q_DECLARE_METATYPE(std::vector<planora::ResultMatch>)
